/*
 * Times one popup from two sides: message hooks on the host's thread take stamps before and after
 * a window procedure handles a message, and a replaced StartWorkerThread stamps the population
 * worker. Both are plain functions sharing file-scope state, where a stamp of 0 means not taken,
 * so one probe can be in use at a time. Install comes first, then Watch, which clears the state
 * and arms it for one popup, then ListInWorker if wanted, before the popup opens. The caller polls
 * Stamps and WatchedLevel from its own thread and ends with Watch(nullptr).
 */
#include "cascade_probe.h"
#include "bench_clock.h"
#include "menus/population.h"
#include "menus/worker_requests.h"
#include "base/module_state.h"

#include <vector>

namespace {

// The hooks are plain procedures: what they stamp lives here.
std::atomic<HMENU> WatchedPopup;
std::atomic<MenuLevel*> StartedLevel;
std::atomic<double> InitStart;
std::atomic<double> BusyStart;
std::atomic<double> BusyEnd;
std::atomic<double> WorkerStart;
std::atomic<double> WorkerRunning;
std::atomic<double> WorkerCom;
std::atomic<double> FirstMeasure;
std::atomic<double> InitReturn;
std::atomic<double> Listed;
std::atomic<double> Shown;
std::atomic<double> Idle;
std::atomic<UINT32> WatchedLevelNumber;
// Touched by the host's thread only, while it answers a request.
double RequestStart;
std::atomic<double> RequestTime;
std::atomic<int> RequestCount;
std::atomic<int> Draws;
std::atomic<int> Measures;
// Touched by the host's thread only: the size requests of the watched popup.
double MeasureStart;
std::atomic<double> MeasureTime;
// Touched by the host's thread only: the draw requests of the first paint,
// and which entries (record indexes) it has drawn.
double DrawStart;
std::atomic<double> DrawTime;
std::atomic<double> AllDrawn;
// One flag per record index. The size is fixed at 65536 and the access is unchecked, so ItemIndex
// must stay below that.
std::vector<bool> EntriesDrawn(size_t(1) << 16);
int DistinctDrawn;
WorkerThreadStarter OriginalStarter;
std::atomic<HHOOK> SentHook;
std::atomic<HHOOK> ReturnedHook;
std::atomic<bool> QuietStamping;

void Unhook(std::atomic<HHOOK>& hook)
{
    // The exchange hands the handle to one caller, as SentProc on the host's thread and Watch on
    // another may both want to release the same hook.
    if (HHOOK handle = hook.exchange(nullptr))
        UnhookWindowsHookEx(handle);
}

// What the watched worker runs before its population; one watched level at a time.
struct ListingFirst {
    void (*listing)(void* context);
    void* context;
    LPTHREAD_START_ROUTINE routine;
    void* parameter;
};
ListingFirst PendingWork;
std::atomic<bool> ListingArmed;

void StampOnce(std::atomic<double>& stamp)
{
    double none = 0;
    stamp.compare_exchange_strong(none, NowMs());
}

// The watched worker's start, stamped: its thread running, COM started (the
// worker's own CoInitialize then only counts up), and any listing run first.
DWORD WINAPI StampThenPopulate(void*)
{
    // Copied at once: the shared record may be refilled for the next watch while this worker still
    // runs.
    ListingFirst work = PendingWork;
    StampOnce(WorkerRunning);
    CoInitialize(nullptr);
    StampOnce(WorkerCom);
    if (work.listing) {
        work.listing(work.context);
        Listed = NowMs();
    }
    DWORD result = work.routine(work.parameter);
    CoUninitialize();
    return result;
}

HANDLE StampingStarter(LPTHREAD_START_ROUTINE routine, void* parameter)
{
    MenuLevel* level = static_cast<MenuLevel*>(parameter);
    HMENU watched = WatchedPopup;
    // Later starts for the same popup find StartedLevel set and go through unstamped. The
    // parameter of a start made during a watch must be a MenuLevel, since its menu is read here.
    if (watched && level && level->menu == watched && !StartedLevel) {
        StartedLevel = level;
        WatchedLevelNumber = level->levelNumber;
        StampOnce(WorkerStart);
        // Taking the flag uses the listing up; when it is not armed, a pointer left by an earlier
        // watch must be cleared or it would run again.
        if (!ListingArmed.exchange(false))
            PendingWork.listing = nullptr;
        PendingWork.routine = routine;
        PendingWork.parameter = parameter;
        return OriginalStarter(StampThenPopulate, nullptr);
    }
    return OriginalStarter(routine, parameter);
}

bool IsEntryOfWatchedLevel(UINT type, ULONG_PTR data)
{
    return type == ODT_MENU && WatchedLevelNumber && ItemLevel(UINT32(data)) == WatchedLevelNumber;
}

bool DrawsWatchedEntry(LPARAM lParam)
{
    const DRAWITEMSTRUCT* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    return draw && IsEntryOfWatchedLevel(draw->CtlType, draw->itemData);
}

// A draw request of the first paint: its entry counts as drawn, and the paint
// is over once every entry of the level has been.
void NoteFirstPaintDraw(LPARAM lParam)
{
    // Once the first paint is over DrawStart stays 0, so ReturnedProc adds no more to DrawTime,
    // though Draws goes on counting repaints.
    if (AllDrawn != 0)
        return;
    const DRAWITEMSTRUCT* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    UINT32 index = ItemIndex(UINT32(draw->itemData));
    if (!EntriesDrawn[index]) {
        EntriesDrawn[index] = true;
        ++DistinctDrawn;
    }
    DrawStart = NowMs();
}

bool MeasuresWatchedEntry(LPARAM lParam)
{
    const MEASUREITEMSTRUCT* measure = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
    return measure && IsEntryOfWatchedLevel(measure->CtlType, measure->itemData);
}

// Called before the window procedure gets the message, so it takes the start times; ReturnedProc
// takes the matching ends. A start variable left at 0 tells ReturnedProc to ignore the message.
LRESULT CALLBACK SentProc(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message) {
        HMENU watched = WatchedPopup;
        if (message->message == WM_INITMENUPOPUP && watched && reinterpret_cast<HMENU>(message->wParam) == watched) {
            StampOnce(InitStart);
            if (QuietStamping) {
                // The hook goes before the owner window handles the message, so the filling and
                // the popup's own messages run without it. ReturnedProc is not installed in a
                // quiet watch, so InitReturn stays 0.
                LRESULT result = CallNextHookEx(nullptr, code, wParam, lParam);
                Unhook(SentHook);
                return result;
            }
        } else if (message->message == BusyCursorMessage && message->wParam == 1 && InitStart != 0 && InitReturn == 0)
            StampOnce(BusyStart);
        else if (message->message == WM_ENTERIDLE && InitReturn != 0)
            StampOnce(Idle);
        else if (message->message == WM_DRAWITEM && InitReturn != 0 && DrawsWatchedEntry(message->lParam)) {
            StampOnce(Shown);
            ++Draws;
            NoteFirstPaintDraw(message->lParam);
        } else if (message->message == WM_MEASUREITEM && InitReturn != 0 && MeasuresWatchedEntry(message->lParam)) {
            StampOnce(FirstMeasure);
            MeasureStart = NowMs();
            ++Measures;
        }
        else if (message->message == WorkerRequestMessage() && InitReturn != 0)
            RequestStart = NowMs();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK ReturnedProc(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPRETSTRUCT* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && message && message->message == WM_INITMENUPOPUP) {
        HMENU watched = WatchedPopup;
        if (watched && reinterpret_cast<HMENU>(message->wParam) == watched && InitStart != 0)
            StampOnce(InitReturn);
    } else if (code == HC_ACTION && message && message->message == BusyCursorMessage && message->wParam == 1
               && BusyStart != 0) {
        StampOnce(BusyEnd);
    } else if (code == HC_ACTION && message && message->message == WM_DRAWITEM && DrawStart != 0) {
        DrawTime = DrawTime + (NowMs() - DrawStart);
        DrawStart = 0;
        MenuLevel* level = StartedLevel;
        // With three entries, draws of 0, 1, 1 and 2 give Draws 4 and DistinctDrawn 3, and
        // AllDrawn is stamped when the fourth returns.
        if (level && DistinctDrawn >= level->entryCount)
            StampOnce(AllDrawn);
    } else if (code == HC_ACTION && message && message->message == WM_MEASUREITEM && MeasureStart != 0) {
        MeasureTime = MeasureTime + (NowMs() - MeasureStart);
        MeasureStart = 0;
    } else if (code == HC_ACTION && message && message->message == WorkerRequestMessage() && RequestStart != 0) {
        RequestTime = RequestTime + (NowMs() - RequestStart);
        ++RequestCount;
        RequestStart = 0;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

void CascadeProbe::Install(DWORD hostThreadId)
{
    // Without this, a second Install on the same probe would save StampingStarter as the original,
    // which would then call itself without end.
    Uninstall();
    hostThread = hostThreadId;
    OriginalStarter = StartWorkerThread;
    StartWorkerThread = StampingStarter;
    starterReplaced = true;
}

void CascadeProbe::Uninstall()
{
    Watch(nullptr);
    if (starterReplaced)
        StartWorkerThread = OriginalStarter;
    starterReplaced = false;
}

bool CascadeProbe::Watch(HMENU popup, Stamping stamping)
{
    // Cleared first and set last: while the state below is reset and the hooks change, neither the
    // hooks nor the starter recognise a popup.
    WatchedPopup = nullptr;
    Unhook(SentHook);
    Unhook(ReturnedHook);
    ListingArmed = false;
    StartedLevel = nullptr;
    InitStart = 0;
    Listed = 0;
    BusyStart = 0;
    BusyEnd = 0;
    WorkerStart = 0;
    WorkerRunning = 0;
    WorkerCom = 0;
    FirstMeasure = 0;
    InitReturn = 0;
    Shown = 0;
    Idle = 0;
    WatchedLevelNumber = 0;
    RequestStart = 0;
    RequestTime = 0;
    RequestCount = 0;
    Draws = 0;
    Measures = 0;
    MeasureStart = 0;
    MeasureTime = 0;
    DrawStart = 0;
    DrawTime = 0;
    AllDrawn = 0;
    EntriesDrawn.assign(EntriesDrawn.size(), false);
    DistinctDrawn = 0;
    if (!popup)
        return true;
    QuietStamping = stamping == Stamping::Quiet;
    SentHook = SetWindowsHookExA(WH_CALLWNDPROC, SentProc, nullptr, hostThread);
    if (stamping == Stamping::Full)
        ReturnedHook = SetWindowsHookExA(WH_CALLWNDPROCRET, ReturnedProc, nullptr, hostThread);
    WatchedPopup = popup;
    // On false the popup is still watched and one hook may be in place; the caller ends that with
    // Watch(nullptr).
    return SentHook && (stamping == Stamping::Quiet || ReturnedHook);
}

// Call it after Watch, which disarms it, and before the popup opens. The flag is set last, so a
// starter that sees it also sees the pointers; context must stay valid until the listing has
// returned.
void CascadeProbe::ListInWorker(void (*listing)(void* context), void* context)
{
    PendingWork.listing = listing;
    PendingWork.context = context;
    ListingArmed = true;
}

// Reads the values one after another while other threads write them: wait for the stamp that ends
// a span, then take the copy to compute with.
PopupStamps CascadeProbe::Stamps() const
{
    PopupStamps stamps;
    stamps.initStart = InitStart;
    stamps.busyStart = BusyStart;
    stamps.busyEnd = BusyEnd;
    stamps.workerStart = WorkerStart;
    stamps.workerRunning = WorkerRunning;
    stamps.workerCom = WorkerCom;
    stamps.firstMeasure = FirstMeasure;
    stamps.initReturn = InitReturn;
    stamps.listed = Listed;
    stamps.shown = Shown;
    stamps.idle = Idle;
    stamps.requests = RequestTime;
    stamps.requestCount = RequestCount;
    stamps.draws = Draws;
    stamps.measures = Measures;
    stamps.measuring = MeasureTime;
    stamps.allDrawn = AllDrawn;
    stamps.drawing = DrawTime;
    return stamps;
}

// The pointer outlasts the level: use it before the menu ends and its levels are freed.
MenuLevel* CascadeProbe::WatchedLevel() const
{
    return StartedLevel;
}
