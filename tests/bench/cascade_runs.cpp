/*
 * Drives the cascade with simulated input and measures one fixture's popup at a time. A run has
 * OpenFixtureEntry bring up the menu with the fixture's entry highlighted, sets the probe on its
 * popup, presses Right and polls until the stamps it needs are there. MeasureOpen lets the level
 * fill and waits for its second pass; MeasureAbort and MeasureListingInPopup move the pointer to
 * the separator to cut the filling short. Finish closes the menu and waits for the counts in
 * baseline, so NoteQuiescence belongs before the first run.
 */
#include "cascade_runs.h"
#include "bench_clock.h"
#include "bench_fixtures.h"
#include "direct_examination.h"
#include "tests/host/synthetic_input.h"

#include <psapi.h>
#include <algorithm>
#include <cstdio>

namespace {

constexpr UINT32 FixtureLevel = 2;
constexpr DWORD LevelTimeoutMs = 120000;
constexpr DWORD QuiescenceTimeoutMs = 60000;
// Sets how finely polled times can be read: an event is noticed at the first look after the sleep
// in which it fell.
constexpr DWORD PollMs = 1;
constexpr double KiB = 1024.0;

// Under Wine here PrivateUsage does not move (it read 0 for every level):
// the resident set is what grows with a level.
double ResidentBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return double(counters.WorkingSetSize);
}

// Polls until `condition` or the deadline; the bench thread has no windows to serve.
template <class Condition>
bool PollUntil(Condition condition, double deadline)
{
    while (!condition()) {
        if (NowMs() > deadline)
            return false;
        Sleep(PollMs);
    }
    return true;
}

// From one stamp to a later one; not a number when either was not taken.
double Span(double from, double to)
{
    // Span(10, 12) is 2, Span(0, 12) is NoSamples: without the test a missing start would come out
    // as a huge time.
    return from && to ? to - from : NoSamples;
}

bool AllExamined(const MenuLevel* level)
{
    for (int p = 0; p < level->entryCount; ++p)
        if (!level->items[level->entries[p]].examined)
            return false;
    return true;
}

// What the user sees: every entry examined, and the popup painted since (the
// menu thread asks for an entry's repaint before it marks the entry).
bool AllExaminedShown(const MenuLevel* level)
{
    HWND window = level->menuWindow;
    // The order counts: looked at before the entries, the update region could be empty just ahead
    // of the last entry's repaint request.
    return window && AllExamined(level) && !GetUpdateRect(window, nullptr, FALSE);
}

void ParkPointerAway()
{
    POINT parked = { 0, GetSystemMetrics(SM_CYSCREEN) - 1 };
    SetCursorPos(parked.x, parked.y);
    ParkPointer();
}

// The centre of an entry of level 1 that has no popup of its own (the
// separator): moving there leaves the fixture's entry without opening another.
bool PointAwayFromEntry(POINT& point)
{
    MenuLevel* level = CascadeDriver::Level(1);
    if (!level || !level->menuWindow)
        return false;
    int separator = CascadeDriver::PositionOf(level->menu, "");
    RECT rect;
    if (separator < 0 || !GetMenuItemRect(level->menuWindow, level->menu, separator, &rect))
        return false;
    point = { (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 };
    return MenuItemFromPoint(level->menuWindow, level->menu, point) == separator;
}

} // namespace

bool CascadeRuns::OpenFixtureEntry(const std::string& fixtureName, HMENU& popup, std::string& error)
{
    ParkPointerAway();
    // Ends the menu as well, so callers return on false without calling Finish.
    auto failed = [&](const std::string& what) {
        error = what;
        Finish(fixtureName);
        return false;
    };
    if (!driver.OpenHostMenu(BenchRoot))
        return failed("the host menu did not open");
    if (!driver.OpenTreelace())
        return failed("level 1 did not open");
    // The probe times request messages without asking which level they are for, so level 1's
    // should be over before the fixture's popup is watched.
    if (!driver.WaitForExamined(1, LevelTimeoutMs))
        return failed("level 1 was not examined");
    MenuLevel* level = CascadeDriver::Level(1);
    int position = CascadeDriver::PositionOf(level->menu, fixtureName);
    if (position < 0)
        return failed("level 1 has no entry " + fixtureName);
    if (!driver.Highlight(1, position))
        return failed("the entry " + fixtureName + " could not be highlighted");
    popup = GetSubMenu(level->menu, position);
    if (!popup)
        return failed("the entry " + fixtureName + " has no popup");
    return true;
}

bool CascadeRuns::PointAway(const std::string& fixtureName, POINT& away, std::string& error)
{
    if (PointAwayFromEntry(away))
        return true;
    error = "level 1 has no entry to move the pointer to";
    Finish(fixtureName);
    return false;
}

void CascadeRuns::Finish(const std::string& fixtureName)
{
    if (!driver.CloseMenu())
        std::fprintf(stderr, "bench: %s: the menu did not end\n", fixtureName.c_str());
    if (!WaitForQuiescence(baseline, QuiescenceTimeoutMs)) {
        Quiescence now = Measure();
        std::fprintf(stderr, "bench: %s: after the menu: threads %d, levels %d, popups %d (were %d, %d, %d)\n",
                     fixtureName.c_str(), now.threads, now.levels, now.popups, baseline.threads, baseline.levels,
                     baseline.popups);
        // Otherwise one thread that never ends would make later runs wait out the full 60 seconds
        // too.
        baseline = now;   // later runs wait for this state instead
    }
}

bool CascadeRuns::MeasureOpen(const std::string& fixtureName, Stamping stamping, OpenMeasure& measure,
                              std::string& error)
{
    HMENU popup = nullptr;
    if (!OpenFixtureEntry(fixtureName, popup, error))
        return false;
    auto last = kept.find(fixtureName);
    if (last != kept.end())
        measure.directBefore = ExamineDirectly(last->second->Level()).elapsed;
    // Taken after the direct examination and before the key press, so that what the examination
    // allocates is not charged to the level.
    double residentBefore = ResidentBytes();
    long blocksBefore = spy.Live();
    if (!probe.Watch(popup, stamping)) {
        error = "the host's thread could not be hooked";
        probe.Watch(nullptr);
        Finish(fixtureName);
        return false;
    }
    SendKeyPress(VK_RIGHT);

    bool full = stamping == Stamping::Full;
    double deadline = NowMs() + LevelTimeoutMs;
    double doneAt = 0;
    // without hooks the popup is on screen once its first entry drawn has set its window
    double shownAt = 0;
    // a short second pass can end before the message returns
    double examinedAt = 0;
    auto note = [&](MenuLevel* level) {
        if (level && !doneAt && level->done)
            doneAt = NowMs();
        if (doneAt && !examinedAt && AllExaminedShown(level))
            examinedAt = NowMs();
        if (level && !shownAt && level->menuWindow)
            shownAt = NowMs();
    };
    // the level is published once the message's handling is over
    bool returned = PollUntil([&] {
        MenuLevel* level = probe.WatchedLevel();
        note(level);
        // A quiet watch has no return stamp; the level appearing as level 2 stands in for it.
        return full ? probe.Stamps().initReturn != 0 : level && CascadeDriver::Level(FixtureLevel) == level;
    }, deadline);
    MenuLevel* level = probe.WatchedLevel();
    bool published = returned && level && CascadeDriver::Level(FixtureLevel) == level;
    if (!published) {
        error = returned ? "the fixture's level was not published" : "the fixture's popup never finished opening";
        probe.Watch(nullptr);
        Finish(fixtureName);
        return false;
    }
    // In a full run doneAt then equals initReturn, the latest it can have been, and steps.toReturn
    // comes out as 0.
    if (!doneAt)
        doneAt = full ? probe.Stamps().initReturn : NowMs();   // done and the return fell within one poll
    auto shown = [&] { return full ? probe.Stamps().shown != 0 : shownAt != 0; };
    // the stamped run waits for the first paint's end as well
    PollUntil([&] {
        note(level);
        return examinedAt && shown() && (!full || probe.Stamps().allDrawn != 0);
    }, std::min(deadline, doneAt + secondPassBound));
    // Whatever ended the wait, examinedAt tells the outcome. With the key press at 0, doneAt at
    // 500 and a bound of 3000, the wait gives up at 3500, well before the deadline of 120000.
    bool examined = examinedAt != 0;
    PopupStamps stamps = probe.Stamps();
    // The limit ran out on a popup that is on screen: the time so far counts as the second pass
    // and the run succeeds. With no popup shown, the run fails and its measure is not to be used.
    measure.secondPassCut = !examinedAt && shown();
    if (measure.secondPassCut) {
        examinedAt = NowMs();
        examined = true;
    }
    measure.toDone = doneAt - stamps.initStart;
    measure.toReturn = Span(stamps.initStart, stamps.initReturn);
    measure.toShown = (full ? stamps.shown : shownAt) - stamps.initStart;
    measure.secondPass = examinedAt - doneAt;
    OpenSteps& steps = measure.steps;
    // A quiet run still has the starter's stamps, so toWorker, thread, com and listing get values;
    // the spans that need the later hook stamps become NoSamples.
    steps.busy = Span(stamps.busyStart, stamps.busyEnd);
    steps.toWorker = Span(stamps.initStart, stamps.workerStart);
    steps.thread = Span(stamps.workerStart, stamps.workerRunning);
    steps.com = Span(stamps.workerRunning, stamps.workerCom);
    steps.listing = Span(stamps.workerCom, doneAt);
    steps.toReturn = Span(doneAt, stamps.initReturn);
    steps.toMeasure = Span(stamps.initReturn, stamps.firstMeasure);
    steps.toShown = Span(stamps.firstMeasure, stamps.shown);
    steps.measuring = stamps.firstMeasure ? stamps.measuring : NoSamples;
    steps.painted = Span(stamps.shown, stamps.allDrawn);
    steps.drawing = stamps.allDrawn ? stamps.drawing : NoSamples;
    measure.requests = stamps.requests;
    measure.draws = stamps.draws;
    measure.measures = stamps.measures;
    // Read before ExamineDirectly and KeptEntries below, so that whatever they allocate is not
    // counted as the level's.
    measure.residentKiB = (ResidentBytes() - residentBefore) / KiB;
    measure.blocks = spy.Live() - blocksBefore;
    measure.entries = level->entryCount;
    DirectExamination direct = ExamineDirectly(level);
    measure.direct = direct.elapsed;
    // After a cut the pass is unfinished, and entries it has not reached could count as differing.
    measure.directDiffering = measure.secondPassCut ? 0 : direct.differing;
    if (!full) {
        SteadyExamination steady = ExamineSteadily(level, direct.elapsed);
        measure.steady = steady.pace;
        measure.steadyRounds = steady.rounds;
    }
    // Has to happen while the menu is open, as Finish waits for the level to be freed. The next
    // open of this fixture uses it for directBefore.
    kept[fixtureName] = std::make_unique<KeptEntries>(level);
    probe.Watch(nullptr);
    if (!examined)
        error = "the second pass did not finish";
    Finish(fixtureName);
    return examined;
}

bool CascadeRuns::MeasureAbort(const std::string& fixtureName, double delayMs, AbortMeasure& measure,
                               std::string& error)
{
    HMENU popup = nullptr;
    POINT away;
    if (!OpenFixtureEntry(fixtureName, popup, error) || !PointAway(fixtureName, away, error))
        return false;
    probe.Watch(popup);
    SendKeyPress(VK_RIGHT);
    double deadline = NowMs() + LevelTimeoutMs;
    bool started = PollUntil([&] { return probe.Stamps().initStart != 0; }, deadline);
    // With the start at 1000 and a delay of 50 the move is due at 1050; if the filling returns at
    // 1030 the wait stops there and early is false. Without a start, 0 makes the wait end at once.
    double moveAt = started ? probe.Stamps().initStart + delayMs : 0;
    PollUntil([&] { return NowMs() >= moveAt || probe.Stamps().initReturn != 0; }, deadline);
    bool early = probe.Stamps().initReturn == 0;
    // Replaced by the actual time: delay and latency are counted from the move as it happened, not
    // as planned.
    moveAt = NowMs();
    SetCursorPos(away.x, away.y);
    SendPointerMove(away);
    bool returned = PollUntil([&] { return probe.Stamps().initReturn != 0; }, deadline);
    MenuLevel* level = probe.WatchedLevel();
    // The message can return with the filling complete even after the move, so the level must also
    // be unpublished and the popup empty. GetMenuItemCount gives -1 on failure, which passes as
    // empty.
    bool aborted = returned && early && CascadeDriver::Level(FixtureLevel) != level && GetMenuItemCount(popup) <= 0;
    PopupStamps stamps = probe.Stamps();
    measure.delay = moveAt - stamps.initStart;
    measure.latency = stamps.initReturn - moveAt;
    probe.Watch(nullptr);
    if (!aborted)
        error = !started ? "the popup never started filling"
              : !early   ? "the popup was filled before the pointer moved"
                         : "the population was not cut short";
    Finish(fixtureName);
    return aborted;
}

bool CascadeRuns::MeasureListingInPopup(const std::string& fixtureName, void (*listing)(void* context), void* context,
                                        double& elapsed, std::string& error)
{
    HMENU popup = nullptr;
    POINT away;
    if (!OpenFixtureEntry(fixtureName, popup, error) || !PointAway(fixtureName, away, error))
        return false;
    probe.Watch(popup);
    // Comes after Watch, which would disarm it, and before the key press, which leads to the
    // worker's start.
    probe.ListInWorker(listing, context);
    SendKeyPress(VK_RIGHT);
    bool listed = PollUntil([&] { return probe.Stamps().listed != 0; }, NowMs() + LevelTimeoutMs);
    PopupStamps stamps = probe.Stamps();
    elapsed = stamps.listed - stamps.initStart;
    SetCursorPos(away.x, away.y);
    // The population follows the listing on the same worker; this move is meant to cut it short,
    // so that the run need not wait for a whole filling.
    SendPointerMove(away);
    probe.Watch(nullptr);
    if (!listed)
        error = "the listing in the popup's worker did not end";
    Finish(fixtureName);
    return listed;
}
