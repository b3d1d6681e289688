// One measured opening of a fixture's popup in the cascade, through the
// context menu host with real input: level 1 lists the fixtures, and the
// fixture's popup (level 2) is opened with the Right key.
#pragma once

#include "cascade_probe.h"
#include "tests/support/cascade_driver.h"
#include "tests/support/malloc_spy.h"

#include "direct_examination.h"
#include <map>
#include <memory>
#include <string>
#include <vector>

// Where the time from WM_INITMENUPOPUP to the first drawn entry goes, in ms.
struct OpenSteps {
    double busy = 0;        // the busy cursor's message, sent and handled
    double toWorker = 0;    // WM_INITMENUPOPUP to the worker's thread being started (the busy cursor included)
    double thread = 0;      // the thread being started to its running
    double com = 0;         // COM start on it
    double listing = 0;     // COM started to `done`: the listing, sorting and icons
    double toReturn = 0;    // `done` to the message's handling returning: noticing it, inserting the entries
    double toMeasure = 0;   // the return to the popup's first size request
    double toShown = 0;     // the first size request to the first entry drawn
    double measuring = 0;   // of it, answering the size requests
    double painted = 0;     // the first entry drawn to every entry drawn once: the first paint
    double drawing = 0;     // of it, answering the draw requests
};

struct OpenMeasure {
    double toDone = 0;       // WM_INITMENUPOPUP to the level's `done`
    double toReturn = 0;     // WM_INITMENUPOPUP to its handling returning
    double toShown = 0;      // WM_INITMENUPOPUP to the popup's first entry drawn
    double secondPass = 0;   // `done` to every shown entry examined
    bool secondPassCut = false;   // the wait for it reached its bound: secondPass is a lower bound
    double requests = 0;     // of it, the menu thread answering the worker
    double direct = 0;       // the second pass's tests done directly, once the pass is over
    double steady = 0;       // the same in rounds back to back, once their pace settled (quiet runs only)
    std::vector<double> steadyRounds;   // ms of each of those rounds, `direct` the first
    double directBefore = 0; // the same, on the entries the last open kept, before this open's pass; 0: none kept
    int directDiffering = 0; // entries whose direct answer differs from the pass's
    int draws = 0;           // entries drawn from the first paint to the end of the second pass
    int measures = 0;
    double residentKiB = 0;   // resident memory the open level added
    long blocks = 0;         // shell allocator blocks the open level holds
    int entries = 0;
    OpenSteps steps;
};

struct AbortMeasure {
    double delay = 0;        // from WM_INITMENUPOPUP to the pointer moving away
    double latency = 0;      // from the pointer moving to PopulateLevel returning
};

class CascadeRuns {
public:
    CascadeRuns(CascadeDriver& driver, CascadeProbe& probe, AllocationCounter& spy, double secondPassBoundMs)
        : driver(driver), probe(probe), spy(spy), secondPassBound(secondPassBoundMs)
    {
    }

    // Counts of threads and levels with no menu, to wait for between runs.
    void NoteQuiescence() { baseline = Measure(); }

    // Opens the fixture's popup and waits for its second pass. Quiet: the
    // popup, `done`, the second pass, the memory; Full: all the stamps, the
    // hooks on the host's thread slowing the popup's own messages.
    bool MeasureOpen(const std::string& fixtureName, Stamping stamping, OpenMeasure& measure, std::string& error);
    // Moves the pointer to another entry of level 1 `delayMs` after the popup
    // started filling. False with `error` when the population was not cut short.
    bool MeasureAbort(const std::string& fixtureName, double delayMs, AbortMeasure& measure, std::string& error);
    // Opens the fixture's popup with `listing` run first on its worker thread:
    // `elapsed` is from WM_INITMENUPOPUP to the listing's end. The population
    // that follows is cut short by moving the pointer away.
    bool MeasureListingInPopup(const std::string& fixtureName, void (*listing)(void* context), void* context,
                               double& elapsed, std::string& error);

private:
    bool OpenFixtureEntry(const std::string& fixtureName, HMENU& popup, std::string& error);
    // A point on another entry of level 1; false (and the menu ended) when there is none.
    bool PointAway(const std::string& fixtureName, POINT& away, std::string& error);
    // Ends the menu and waits for its levels to be freed. What was measured
    // stands either way; a failure is only reported.
    void Finish(const std::string& fixtureName);

    CascadeDriver& driver;
    CascadeProbe& probe;
    AllocationCounter& spy;
    Quiescence baseline{};
    // per folder, the shown entries of its last open
    std::map<std::string, std::unique_ptr<KeptEntries>> kept;
    double secondPassBound;
};
