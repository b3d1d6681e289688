// Runs TLUninst.exe as its own process and plays its user from the test: the
// confirmation dialog and the message boxes, all captioned "Treelace
// Uninstall". The restart question is only ever answered No, and a program
// that outlives its deadline is ended, so no test can restart the system.
#pragma once

#include "tests/host/synthetic_input.h"
#include "tests/support/child_process.h"
#include "uninstaller/uninstaller_resources.h"

#include <windows.h>
#include <tlhelp32.h>
#include <functional>
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace uninstall_test {

constexpr char UninstallCaption[] = "Treelace Uninstall";
constexpr DWORD ProgramDeadlineMs = 30000;
constexpr DWORD PollMs = 20;
constexpr DWORD ForegroundWaitMs = 3000;
constexpr DWORD SendTimeoutMs = 2000;

enum class DialogAnswer { Enter, Escape, Close, Ok };

struct MessageBoxSeen {
    std::string text;
    std::vector<int> buttons; // identifiers of the visible buttons, in window order
};

struct UninstallRun {
    bool started = false;
    DWORD startError = 0; // why it did not start
    bool finished = false; // ended by itself within the deadline
    DWORD exitCode = 0;
    bool dialogSeen = false;
    std::vector<MessageBoxSeen> boxes;
};


// Called with the confirmation dialog once it is shown, before it is answered.
using DialogInspector = std::function<void(HWND dialog, DWORD threadId)>;

inline std::string WindowText(HWND window)
{
    char text[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        SendTimeoutMs, &copied);
    return text;
}

inline std::string ClassOf(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

inline std::vector<HWND> ChildrenInOrder(HWND parent)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

inline MessageBoxSeen ReadMessageBox(HWND box)
{
    MessageBoxSeen seen;
    for (HWND child : ChildrenInOrder(box)) {
        if (!(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE))
            continue;
        std::string kind = ClassOf(child);
        if (lstrcmpiA(kind.c_str(), "Button") == 0) {
            seen.buttons.push_back(GetDlgCtrlID(child));
        } else if (lstrcmpiA(kind.c_str(), "Static") == 0) {
            std::string text = WindowText(child);
            if (text.size() > seen.text.size())
                seen.text = text;
        }
    }
    return seen;
}

// When a process started, in the system's time; 0 when it cannot be read.
inline ULONGLONG StartTimeOf(HANDLE process)
{
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(process, &creation, &exit, &kernel, &user))
        return 0;
    return (ULONGLONG(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
}

// The program a test starts and every program it starts in turn: an
// uninstaller may hand its work to a copy of itself. They are told by a job
// the program is started in, not by the parent ids the process list gives:
// Wine soon gives the id of an ended process to a new one, so that the
// prefix's desktop and services, started by processes long gone, named a
// program of the test as their parent, were waited for to the deadline and
// then ended.
class ProcessTree {
public:
    ProcessTree() : job(CreateJobObjectA(nullptr, nullptr)) {}
    ~ProcessTree()
    {
        for (HANDLE handle : descendants)
            CloseHandle(handle);
        if (job)
            CloseHandle(job);
    }
    ProcessTree(const ProcessTree&) = delete;
    ProcessTree& operator=(const ProcessTree&) = delete;

    // Starts the tree's first program; false, with the error in the
    // program's `startError`, when it did not start or the job could not be made.
    bool Start(ChildProcess& program, const std::string& commandLine, HANDLE token)
    {
        if (!job) {
            program.startError = GetLastError();
            return false;
        }
        if (!program.Start(commandLine, token, false, job))
            return false;
        root = &program;
        return true;
    }

    // Takes the job's processes as they are now; those seen for the first
    // time are kept in the order they started. Each running process is asked
    // whether it is in the job: Wine's list of the job's processes left
    // TLUninst out, started by the setup's uninstaller, though it is in the job.
    void Update()
    {
        current.clear();
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return;
        std::vector<std::pair<ULONGLONG, HANDLE>> found;
        PROCESSENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
            DWORD id = entry.th32ProcessID;
            HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, id);
            if (!process)
                continue;
            BOOL inJob = FALSE;
            if (IsProcessInJob(process, job, &inJob) && inJob)
                current.insert(id);
            if (inJob && id != root->Id() && seen.insert(id).second)
                found.emplace_back(StartTimeOf(process), process);
            else
                CloseHandle(process);
        }
        CloseHandle(snapshot);
        std::sort(found.begin(), found.end());
        for (const auto& process : found)
            descendants.push_back(process.second);
    }
    bool Owns(DWORD processId) const { return current.count(processId) != 0; }
    bool Running() const
    {
        if (root->Running())
            return true;
        for (HANDLE process : descendants)
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
                return true;
        return false;
    }
    void EndAll()
    {
        TerminateJobObject(job, ERROR_TIMEOUT);
        for (HANDLE process : descendants)
            TerminateProcess(process, ERROR_TIMEOUT);
    }
    // The root's first child does the work where the root handed it on.
    DWORD WorkerExitCode() const
    {
        if (descendants.empty())
            return root->ExitCode();
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(descendants.front(), &code);
        return code;
    }

private:
    HANDLE job;
    ChildProcess* root = nullptr;
    std::set<DWORD> seen;      // every process of the job taken so far
    std::set<DWORD> current;   // the job's processes at the last look
    std::vector<HANDLE> descendants;
};

struct WindowSearch {
    const ProcessTree* programs;
    const std::set<HWND>* handled;
    HWND found;
};

inline BOOL CALLBACK MatchProgramWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (!search->programs->Owns(owner) || !IsWindowVisible(window) || search->handled->count(window))
        return TRUE;
    char caption[128] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (lstrcmpA(caption, UninstallCaption) != 0 || ClassOf(window) != "#32770")
        return TRUE;
    search->found = window;
    return FALSE;
}

inline HWND FindProgramWindow(const ProcessTree& programs, const std::set<HWND>& handled)
{
    WindowSearch search = { &programs, &handled, nullptr };
    EnumWindows(MatchProgramWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline bool BringToForeground(HWND window)
{
    DWORD start = GetTickCount();
    while (GetForegroundWindow() != window) {
        if (GetTickCount() - start > ForegroundWaitMs)
            return false;
        SetForegroundWindow(window);
        Sleep(PollMs);
    }
    return true;
}

inline void AnswerDialog(HWND dialog, DialogAnswer answer)
{
    switch (answer) {
    case DialogAnswer::Enter:
    case DialogAnswer::Escape:
        // real key strokes: what they do depends on the focus and the default button
        BringToForeground(dialog);
        SendKeyPress(answer == DialogAnswer::Enter ? VK_RETURN : VK_ESCAPE);
        break;
    case DialogAnswer::Close:
        PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case DialogAnswer::Ok: {
        DWORD_PTR ignored;
        SendMessageTimeoutA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, SendTimeoutMs, &ignored);
        break;
    }
    }
}

// No where the box asks, OK where it only tells; any other box is left
// unanswered and the deadline ends the program.
inline void AnswerMessageBox(HWND box, const MessageBoxSeen& seen)
{
    auto has = [&](int id) {
        for (int button : seen.buttons)
            if (button == id)
                return true;
        return false;
    };
    int answer = has(IDNO) ? IDNO : has(IDOK) && !has(IDYES) ? IDOK : 0;
    if (answer)
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
}

// Starts `program` (under `token` when given), answers its confirmation
// dialog with `answer` and its message boxes as above, and waits for it and
// the programs it starts to end. The exit code is that of the program that
// did the work: `program` itself, or its first child where it handed on.
inline UninstallRun RunUninstaller(const std::string& program, DialogAnswer answer, HANDLE token = nullptr,
                                   const DialogInspector& inspect = {})
{
    UninstallRun run;
    ChildProcess process;
    ProcessTree programs;
    if (!programs.Start(process, "\"" + program + "\"", token)) {
        run.startError = process.startError;
        return run;
    }
    run.started = true;

    std::set<HWND> handled;
    DWORD start = GetTickCount();
    run.finished = true;
    for (programs.Update(); programs.Running(); programs.Update()) {
        if (GetTickCount() - start > ProgramDeadlineMs) {
            programs.EndAll();
            process.WaitToEnd(0);   // ends it
            run.finished = false;
            break;
        }
        Sleep(PollMs);
        HWND window = FindProgramWindow(programs, handled);
        if (!window)
            continue;
        handled.insert(window);
        if (GetDlgItem(window, HeaderTextId)) {
            run.dialogSeen = true;
            if (inspect)
                inspect(window, GetWindowThreadProcessId(window, nullptr));
            AnswerDialog(window, answer);
        } else {
            run.boxes.push_back(ReadMessageBox(window));
            AnswerMessageBox(window, run.boxes.back());
        }
    }
    run.exitCode = programs.WorkerExitCode();
    return run;
}

} // namespace uninstall_test
