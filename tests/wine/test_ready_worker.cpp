// The thread kept ready for a population worker, on the linked library code
// under Wine: work runs on the thread that was ready and the next one is
// started at once, the ready thread ends by itself once idle for its bound,
// and a dismissed one leaves none ready until a menu wants one again.
#include "menus/ready_worker.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>
#include <atomic>
#include <set>

namespace {

constexpr int WatchdogSeconds = 120;
constexpr DWORD StepTimeoutMs = 10000;
// The ready thread's own end comes after its idle bound: well within this.
constexpr DWORD IdleEndTimeoutMs = 4 * ReadyWorkerIdleMs;

struct Work {
    std::atomic<DWORD> threadId{ 0 };
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);   // the work ends once set
    ~Work() { CloseHandle(release); }
};

DWORD WINAPI RecordThread(void* parameter)
{
    Work* work = static_cast<Work*>(parameter);
    work->threadId = GetCurrentThreadId();
    WaitForSingleObject(work->release, INFINITE);
    return 0;
}

std::set<DWORD> ThreadsOfProcess()
{
    std::set<DWORD> threads;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            threads.insert(entry.th32ThreadID);
    CloseHandle(snapshot);
    return threads;
}

// The threads that are in `after` and not in `before`.
std::set<DWORD> Started(const std::set<DWORD>& before, const std::set<DWORD>& after)
{
    std::set<DWORD> started;
    for (DWORD id : after)
        if (!before.count(id))
            started.insert(id);
    return started;
}

bool Ended(HANDLE thread, DWORD timeoutMs)
{
    return WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
}

// Starts work that records its thread and waits until it runs.
HANDLE StartRecording(Work& work)
{
    HANDLE thread = StartOnReadyWorker(RecordThread, &work);
    if (thread && !WaitFor([&] { return work.threadId != 0; }, StepTimeoutMs)) {
        CloseHandle(thread);
        return nullptr;
    }
    return thread;
}

// Asks for a thread to be kept ready: a handle to the one thread that
// started for it, or null when not exactly one did.
HANDLE KeepOneReady()
{
    std::set<DWORD> before = ThreadsOfProcess();
    KeepWorkerReady();
    std::set<DWORD> ready = Started(before, ThreadsOfProcess());
    return ready.size() == 1 ? OpenThread(SYNCHRONIZE, FALSE, *ready.begin()) : nullptr;
}

class ReadyWorkerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWatchdog(WatchdogSeconds); }
    void TearDown() override { DismissReadyWorker(); }
};

TEST_F(ReadyWorkerTest, WorkRunsOnTheThreadKeptReadyAndTheNextIsStartedAtOnce)
{
    std::set<DWORD> before = ThreadsOfProcess();
    KeepWorkerReady();
    ASSERT_TRUE(WorkerIsReady());
    std::set<DWORD> ready = Started(before, ThreadsOfProcess());
    ASSERT_EQ(ready.size(), 1u) << "not one thread was started to be ready";

    Work first, second;
    HANDLE firstThread = StartRecording(first);
    ASSERT_NE(firstThread, nullptr);
    EXPECT_EQ(ready.count(first.threadId), 1u) << "the work ran on a thread other than the ready one";
    EXPECT_TRUE(WorkerIsReady()) << "no next thread was started when the ready one was taken";

    std::set<DWORD> all = ThreadsOfProcess();
    HANDLE secondThread = StartRecording(second);
    ASSERT_NE(secondThread, nullptr);
    EXPECT_NE(second.threadId, first.threadId);
    EXPECT_EQ(all.count(second.threadId), 1u) << "the next work ran on a thread started for it";

    SetEvent(first.release);
    SetEvent(second.release);
    EXPECT_TRUE(Ended(firstThread, StepTimeoutMs)) << "a worker's thread outlived its work";
    EXPECT_TRUE(Ended(secondThread, StepTimeoutMs)) << "a worker's thread outlived its work";
    CloseHandle(firstThread);
    CloseHandle(secondThread);
}

TEST_F(ReadyWorkerTest, TheReadyThreadEndsByItselfAfterItsIdleBound)
{
    HANDLE thread = KeepOneReady();
    ASSERT_NE(thread, nullptr) << "not one thread was started to be ready";
    EXPECT_TRUE(Ended(thread, IdleEndTimeoutMs)) << "the ready thread kept waiting past its idle bound";
    EXPECT_FALSE(WorkerIsReady());
    CloseHandle(thread);

    // a later wish for one starts another
    KeepWorkerReady();
    EXPECT_TRUE(WorkerIsReady());
}

TEST_F(ReadyWorkerTest, ADismissedThreadEndsAndNoneIsReadyUntilWantedAgain)
{
    HANDLE thread = KeepOneReady();
    ASSERT_NE(thread, nullptr) << "not one thread was started to be ready";

    DismissReadyWorker();
    EXPECT_FALSE(WorkerIsReady());
    EXPECT_TRUE(Ended(thread, IdleEndTimeoutMs));
    CloseHandle(thread);

    // work still runs, on a thread of its own, and leaves none ready behind
    Work work;
    HANDLE worker = StartRecording(work);
    ASSERT_NE(worker, nullptr);
    EXPECT_FALSE(WorkerIsReady()) << "a thread was made ready after the dismissal";
    SetEvent(work.release);
    EXPECT_TRUE(Ended(worker, StepTimeoutMs));
    CloseHandle(worker);
}

} // namespace
