// Benchmark of the cascade's population under Wine: for fixture folders of
// several sizes and kinds, the floor any lister pays, the bare listing with
// every icon, and Treelace's own times through the context menu host, each
// the median of several runs.
//   bench_cascade.exe [--runs N] [--sizes 100,1000,10000]
//                     [--kinds files,folders,mixed,shortcuts] [--profile]
//                     [--second-pass-bound MS] [--bare-up-to SIZE] [--each]
#include "bench_clock.h"
#include "bench_fixtures.h"
#include "cascade_probe.h"
#include "cascade_runs.h"
#include "direct_listing.h"
#include "thread_listings.h"
#include "worker_splits.h"
#include "settings/settings.h"
#include "tests/support/cascade_driver.h"
#include "tests/support/malloc_spy.h"
#include "tests/support/wine_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int WatchdogSeconds = 4 * 3600;
constexpr double AbortDelayShare = 0.4;    // of the time to `done`: the pointer moves mid-population
constexpr double ShortestAbortDelayMs = 5;
// PopulateLevel looks at the pointer every 50 ms: a level done sooner than
// that after its first look is published before a move can count.
constexpr double FastestCuttableMs = 60;
constexpr int AbortTries = 3;
constexpr double ShortestDirectMs = 1;
constexpr DWORD ReadySettleMs = 500;   // a ready thread's wait before its listing, in one of the profile's runs
// and the shorter waits the profile also tries
constexpr DWORD ShortSettlesMs[] = { 50, 150 };
constexpr size_t ShortSettleCount = sizeof ShortSettlesMs / sizeof ShortSettlesMs[0];

struct Options {
    int runs = 3;
    std::vector<int> sizes = { 100, 1000, 10000 };
    std::vector<FixtureKind> kinds = { FixtureKind::Files, FixtureKind::Folders, FixtureKind::Mixed,
                                       FixtureKind::Shortcuts };
    bool profile = false;
    bool each = false;   // every run's floors and `done` as well as the medians
    // The wait for a second pass ends here; longer ones are shown as at least this.
    double secondPassBoundMs = 15000;
    // The bare listing does not depend on Treelace's code and takes minutes
    // at 10,000 entries: it can be left out above a size.
    int bareUpTo = 1 << 30;
};

// The steps of the time to the popup, as the table prints them.
struct StepColumn {
    const char* heading;
    double OpenSteps::*field;
};
constexpr StepColumn StepColumns[] = {
    { "busy", &OpenSteps::busy },         { "toworker", &OpenSteps::toWorker }, { "thread", &OpenSteps::thread },
    { "com", &OpenSteps::com },           { "listing", &OpenSteps::listing },   { "toreturn", &OpenSteps::toReturn },
    { "tosize", &OpenSteps::toMeasure }, { "toshown", &OpenSteps::toShown },
    { "sizing", &OpenSteps::measuring }, { "painted", &OpenSteps::painted }, { "drawing", &OpenSteps::drawing },
};
constexpr size_t StepCount = sizeof StepColumns / sizeof StepColumns[0];

struct Samples {
    // `shown`: the popup on screen in a run without hooks for its messages;
    // `shownHooked`: the same in the run that stamps every step.
    std::vector<double> floor, floorInPopup, bare, done, shown, shownHooked, returned, abort, secondPass, requests,
        residentKiB, blocks, direct, steady, directBefore;
    // `done` over each floor of the same run: the pairs are measured one right
    // after the other, so a load that comes and goes between runs cancels out.
    std::vector<double> shownOverFloor, doneOverFloor, doneOverFloorInPopup, secondPassOverDirect,
        secondPassOverSteady;
    std::vector<double> steps[StepCount];   // per column of StepColumns
    std::vector<double> lastSteadyRounds;
    int children = 0;
    int entries = 0;
    bool secondPassCut = false;
    OpenMeasure lastOpen;
    ListingSplits floorSplits;
    ListingSplits bareSplits;
    // --profile: the floor's listing on threads in other states (thread_listings.h)
    // and, in the popup, its listing alone and on a ready thread.
    std::vector<double> newThread, newThreadStart, newThreadAgain, readyThread, readySettled, readyBesideNew,
        readyAfterShort[ShortSettleCount],
        readyAsPopulation,
        popupListing, popupReady, popupReadyListing;
};

std::vector<std::string> Split(const char* text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!std::strcmp(argument, "--profile")) {
            options.profile = true;
        } else if (!std::strcmp(argument, "--each")) {
            options.each = true;
        } else if (!std::strcmp(argument, "--second-pass-bound") && value) {
            options.secondPassBoundMs = std::atof(value);
            ++i;
        } else if (!std::strcmp(argument, "--bare-up-to") && value) {
            options.bareUpTo = std::atoi(value);
            ++i;
        } else if (!std::strcmp(argument, "--runs") && value) {
            options.runs = std::atoi(value);
            ++i;
        } else if (!std::strcmp(argument, "--sizes") && value) {
            options.sizes.clear();
            for (const std::string& size : Split(value))
                options.sizes.push_back(std::atoi(size.c_str()));
            ++i;
        } else if (!std::strcmp(argument, "--kinds") && value) {
            options.kinds.clear();
            for (const std::string& name : Split(value))
                for (FixtureKind kind : { FixtureKind::Files, FixtureKind::Folders, FixtureKind::Mixed,
                                          FixtureKind::Shortcuts })
                    if (name == KindName(kind))
                        options.kinds.push_back(kind);
            ++i;
        } else {
            std::fprintf(stderr, "bench: unknown argument %s\n", argument);
            return false;
        }
    }
    // no runs: only the splits of the code
    return (options.runs > 0 || options.profile) && !options.sizes.empty() && !options.kinds.empty();
}

void PrintValue(double value)
{
    if (std::isnan(value))
        std::printf(" %8s", "-");
    else
        std::printf(" %8.0f", value);
}

void PrintRatio(double ratio)
{
    if (std::isnan(ratio))
        std::printf(" %8s", "-");
    else
        std::printf(" %8.2f", ratio);
}

// Appends latest / base of the run just measured, when both were measured in it.
void PairRuns(const std::vector<double>& latest, size_t latestBefore, const std::vector<double>& base,
              size_t baseBefore, std::vector<double>& ratios)
{
    if (latest.size() > latestBefore && base.size() > baseBefore && base.back() > 0)
        ratios.push_back(latest.back() / base.back());
}

void PrintSecondPass(const Samples& s)
{
    if (s.secondPassCut)
        std::printf(" >%7.0f", Median(s.secondPass));
    else
        PrintValue(Median(s.secondPass));
}

// What is judged first: the popup on screen and `done` against the floor
// listed on a quiet thread, and the second pass against its tests done
// directly, once and at the pace they settle at. The other figures explain these.
void PrintTable(const std::vector<Fixture>& fixtures, const std::vector<Samples>& samples, int runs)
{
    std::printf("\nMedians of %d runs, milliseconds; x floor, x direct, x steady: medians of the ratios of each run"
                " (>: a second pass cut at the bound;\ndirect: the pass's tests done once, steady: done in rounds back"
                " to back, the pace they settled at)\n", runs);
    std::printf("%-16s %6s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "folder", "shown", "floor", "popup", "x floor",
                "done", "x floor", "pass2", "direct", "x direct", "steady", "x steady", "before");
    for (size_t f = 0; f < fixtures.size(); ++f) {
        const Samples& s = samples[f];
        std::printf("%-16s %6d", fixtures[f].name.c_str(), s.entries);
        PrintValue(Median(s.floor));
        PrintValue(Median(s.shown));
        PrintRatio(Median(s.shownOverFloor));
        PrintValue(Median(s.done));
        PrintRatio(Median(s.doneOverFloor));
        PrintSecondPass(s);
        PrintValue(Median(s.direct));
        PrintRatio(Median(s.secondPassOverDirect));
        PrintValue(Median(s.steady));
        PrintRatio(Median(s.secondPassOverSteady));
        PrintValue(Median(s.directBefore));
        std::printf("\n");
    }

    std::printf("\nExplanations (floorP: the floor listed on the popup's worker as it opens; popupH: the popup in the"
                " run with the hooks of the table below;\nmemory: KiB of resident memory and shell blocks per level)\n");
    std::printf("%-16s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "folder", "floorP", "done/fP", "bare", "popupH",
                "return", "abort", "abortmax", "answers", "KiB", "blocks");
    for (size_t f = 0; f < fixtures.size(); ++f) {
        const Samples& s = samples[f];
        std::printf("%-16s", fixtures[f].name.c_str());
        PrintValue(Median(s.floorInPopup));
        PrintRatio(Median(s.doneOverFloorInPopup));
        PrintValue(Median(s.bare));
        PrintValue(Median(s.shownHooked));
        PrintValue(Median(s.returned));
        PrintValue(Median(s.abort));
        PrintValue(Largest(s.abort));
        PrintValue(Median(s.requests));
        PrintValue(Median(s.residentKiB));
        PrintValue(Median(s.blocks));
        std::printf("\n");
    }

    std::printf("\nWhere the time to the popup goes (medians, ms; stamped by hooks on the host's thread, which slow"
                " its messages): busy cursor;\nWM_INITMENUPOPUP to the worker's start (busy cursor included); thread"
                " start; COM start; listing to `done`; `done` to the return;\nthe return to the first size request; to"
                " the first entry drawn; of that, answering the size requests; the first entry drawn\nto every entry"
                " drawn once (the first paint); of that, answering the draw requests\n");
    std::printf("%-16s", "folder");
    for (const StepColumn& column : StepColumns)
        std::printf(" %8s", column.heading);
    std::printf("\n");
    for (size_t f = 0; f < fixtures.size(); ++f) {
        std::printf("%-16s", fixtures[f].name.c_str());
        for (const std::vector<double>& step : samples[f].steps)
            PrintValue(Median(step));
        std::printf("\n");
    }
}

// The latest sample when the run just measured added one.
double Latest(const std::vector<double>& samples, size_t before)
{
    return samples.size() > before ? samples.back() : NoSamples;
}

void PrintRun(int run, const Fixture& fixture, const Samples& s, size_t floors, size_t floorsInPopup, size_t dones)
{
    struct Column {
        const char* label;
        const std::vector<double>& samples;
        size_t before;
    };
    const Column columns[] = {
        { "floor", s.floor, floors },   { "floorP", s.floorInPopup, floorsInPopup },
        { "popup", s.shown, dones },    { "done", s.done, dones },
        { "pass2", s.secondPass, dones }, { "direct", s.direct, dones },
        { "steady", s.steady, dones },
    };
    std::printf("run %2d %-16s", run, fixture.name.c_str());
    for (const Column& column : columns) {
        std::printf(" %s", column.label);
        PrintValue(Latest(column.samples, column.before));
    }
    // rounds of tests that take no time say nothing about their pace
    if (s.steady.size() > dones && s.steady.back() >= ShortestDirectMs) {
        std::printf(" rounds:");
        for (double round : s.lastSteadyRounds)
            std::printf(" %.0f", round);
    }
    std::printf("\n");
}

void PrintListingSplits(const char* what, const Fixture& fixture, const ListingSplits& s)
{
    std::printf("%-16s %-5s children %5d: enumerate %7.1f names %7.1f attributes %7.1f shortcuts %7.1f "
                "sort %6.1f icons %7.1f (%d lookups) total %7.1f\n",
                fixture.name.c_str(), what, s.children, s.enumerate, s.names, s.attributes, s.shortcuts, s.sort,
                s.icons, s.iconLookups, s.total);
}

void PrintThreadListings(const Fixture& fixture, const Samples& s)
{
    std::printf("%-16s floor listed: quiet %6.1f | new thread %6.1f (its start %4.1f), again there %6.1f | ready"
                " thread %6.1f, %u ms after it was ready %6.1f, %u ms %6.1f, %u ms %6.1f, and so while a new thread"
                " starts %6.1f or waited for as by PopulateLevel %6.1f | in the popup: its worker %6.1f (listing"
                " %6.1f), a ready thread %6.1f (listing %6.1f)\n",
                fixture.name.c_str(), Median(s.floor), Median(s.newThread), Median(s.newThreadStart),
                Median(s.newThreadAgain), Median(s.readyThread), unsigned(ShortSettlesMs[0]),
                Median(s.readyAfterShort[0]), unsigned(ShortSettlesMs[1]), Median(s.readyAfterShort[1]),
                unsigned(ReadySettleMs), Median(s.readySettled), Median(s.readyBesideNew), Median(s.readyAsPopulation),
                Median(s.floorInPopup), Median(s.popupListing), Median(s.popupReady), Median(s.popupReadyListing));
}

void PrintWorkerSplits(const Fixture& fixture)
{
    WorkerSplits s;
    if (!MeasureWorkerSplits(FixturePath(fixture), fixture.size, s)) {
        std::printf("%-16s worker splits could not be measured\n", fixture.name.c_str());
        return;
    }
    std::printf("%-16s code  children %5d: describe %7.1f filter %5.1f icons(all) %7.1f sort %6.1f ranked %5.1f"
                " insert %5.1f names measured %5.1f | shown: drive type %6.1f parent %6.1f children %7.1f; from the"
                " level's folder: drive type %6.1f children %7.1f\n",
                fixture.name.c_str(), s.children, s.describe, s.filter, s.icons, s.sort, s.rankedSort, s.insert,
                s.measure, s.driveType, s.parentTest, s.childrenTest, s.driveTypeNear, s.childrenTestNear);
    if (s.shortcuts)
        std::printf("%-16s code  %d shortcuts followed: shortcut file %7.1f target folder %7.1f target name %7.1f\n",
                    fixture.name.c_str(), s.shortcuts, s.shortcutFile, s.targetFolder, s.targetName);
}

void MeasureListings(const Fixture& fixture, bool bare, Samples& s)
{
    const SettingsRecord& settings = Settings();
    ListingSplits splits;
    if (ListFolder(FixturePath(fixture), ListingMode::Floor, settings.IncludeShortcuts, settings.HiddenFolders, splits)) {
        s.floor.push_back(splits.total);
        s.children = splits.children;
        s.floorSplits = splits;
    }
    if (bare
        && ListFolder(FixturePath(fixture), ListingMode::Bare, settings.IncludeShortcuts, settings.HiddenFolders, splits)) {
        s.bare.push_back(splits.total);
        s.bareSplits = splits;
    }
}

struct FloorListing {
    std::string path;
    bool followShortcuts;
    bool includeHidden;
    ReadyThread* ready = nullptr;   // ListFloorOnReady's thread
    double elapsed = 0;             // the listing alone, as the listing's own thread saw it
};

void ListFloor(void* context)
{
    FloorListing* floor = static_cast<FloorListing*>(context);
    ListingSplits splits;
    double started = NowMs();
    ListFolder(floor->path, ListingMode::Floor, floor->followShortcuts, floor->includeHidden, splits);
    floor->elapsed = NowMs() - started;
}

// The floor handed to a ready thread, the caller waiting for it.
void ListFloorOnReady(void* context)
{
    FloorListing* floor = static_cast<FloorListing*>(context);
    floor->ready->Begin(ListFloor, floor);
    floor->ready->Finish();
}

// The floor on a new thread, on a ready one, and on a ready one while this
// thread waits for it as PopulateLevel does; then once more in the opening
// popup, handed by its worker to a ready thread.
void MeasureThreadListings(CascadeRuns& runs, const Fixture& fixture, Samples& s)
{
    const SettingsRecord& settings = Settings();
    FloorListing floor = { FixturePath(fixture), settings.IncludeShortcuts != 0, settings.HiddenFolders != 0 };
    ThreadTimes times;
    if (ListOnNewThread(ListFloor, &floor, times)) {
        s.newThread.push_back(times.listing);
        s.newThreadStart.push_back(times.start);
        s.newThreadAgain.push_back(times.again);
    }
    ReadyThread ready;
    if (!ready.Start())
        return;
    s.readyThread.push_back(ready.Run(ListFloor, &floor, false));
    ready.Stop();
    for (size_t i = 0; i < ShortSettleCount; ++i) {
        if (!ready.Start(ShortSettlesMs[i]))
            return;
        s.readyAfterShort[i].push_back(ready.Run(ListFloor, &floor, false));
        ready.Stop();
    }
    if (!ready.Start(ReadySettleMs))
        return;
    s.readySettled.push_back(ready.Run(ListFloor, &floor, false));
    ready.Stop();
    if (!ready.Start(ReadySettleMs))
        return;
    {
        IdleThread started;
        s.readyBesideNew.push_back(ready.Run(ListFloor, &floor, false));
    }
    ready.Stop();
    if (!ready.Start(ReadySettleMs))
        return;
    s.readyAsPopulation.push_back(ready.Run(ListFloor, &floor, true));
    ready.Stop();
    if (!ready.Start())
        return;
    floor.ready = &ready;
    double elapsed = 0;
    std::string error;
    runs.NoteQuiescence();   // the ready thread outlives the menu
    bool listed = runs.MeasureListingInPopup(fixture.name, ListFloorOnReady, &floor, elapsed, error);
    ready.Stop();
    runs.NoteQuiescence();
    if (listed) {
        s.popupReady.push_back(elapsed);
        s.popupReadyListing.push_back(floor.elapsed);
    } else {
        std::fprintf(stderr, "bench: %s: floor on a ready thread in the popup: %s\n", fixture.name.c_str(),
                     error.c_str());
    }
}

// The floor again, listed on the popup's own worker thread as the popup opens:
// the thread start and whatever else the opening keeps busy are then paid by
// both sides alike.
void MeasureFloorInPopup(CascadeRuns& runs, const Fixture& fixture, Samples& s)
{
    const SettingsRecord& settings = Settings();
    FloorListing floor = { FixturePath(fixture), settings.IncludeShortcuts != 0, settings.HiddenFolders != 0 };
    double elapsed = 0;
    std::string error;
    if (runs.MeasureListingInPopup(fixture.name, ListFloor, &floor, elapsed, error)) {
        s.floorInPopup.push_back(elapsed);
        s.popupListing.push_back(floor.elapsed);
    } else
        std::fprintf(stderr, "bench: %s: floor in the popup: %s\n", fixture.name.c_str(), error.c_str());
}

void MeasureCascade(CascadeRuns& runs, const Fixture& fixture, Samples& s)
{
    OpenMeasure open, stamped;
    std::string error;
    if (!runs.MeasureOpen(fixture.name, Stamping::Quiet, open, error)) {
        std::fprintf(stderr, "bench: %s: %s\n", fixture.name.c_str(), error.c_str());
        return;
    }
    if (!error.empty())
        std::fprintf(stderr, "bench: %s: %s\n", fixture.name.c_str(), error.c_str());
    s.done.push_back(open.toDone);
    s.shown.push_back(open.toShown);
    s.secondPass.push_back(open.secondPass);
    s.secondPassCut = s.secondPassCut || open.secondPassCut;
    s.direct.push_back(open.direct);
    if (open.directBefore)
        s.directBefore.push_back(open.directBefore);
    // under a millisecond the ratio would say nothing
    if (open.direct >= ShortestDirectMs)
        s.secondPassOverDirect.push_back(open.secondPass / open.direct);
    s.steady.push_back(open.steady);
    if (open.steady >= ShortestDirectMs)
        s.secondPassOverSteady.push_back(open.secondPass / open.steady);
    s.lastSteadyRounds = open.steadyRounds;
    if (open.directDiffering)
        std::fprintf(stderr, "bench: %s: %d entries decided otherwise when tested directly\n", fixture.name.c_str(),
                     open.directDiffering);
    s.residentKiB.push_back(open.residentKiB);
    s.blocks.push_back(double(open.blocks));
    s.entries = open.entries;

    error.clear();
    if (runs.MeasureOpen(fixture.name, Stamping::Full, stamped, error)) {
        s.shownHooked.push_back(stamped.toShown);
        s.returned.push_back(stamped.toReturn);
        s.requests.push_back(stamped.requests);
        for (size_t i = 0; i < StepCount; ++i) {
            double step = stamped.steps.*StepColumns[i].field;
            if (!std::isnan(step))
                s.steps[i].push_back(step);
        }
        s.lastOpen = stamped;
    } else {
        std::fprintf(stderr, "bench: %s: stamped run: %s\n", fixture.name.c_str(), error.c_str());
    }

    if (open.toDone < FastestCuttableMs)
        return;
    double delay = open.toDone * AbortDelayShare;
    for (int attempt = 0; attempt < AbortTries && delay >= ShortestAbortDelayMs; ++attempt, delay /= 2) {
        AbortMeasure abort;
        if (runs.MeasureAbort(fixture.name, delay, abort, error)) {
            s.abort.push_back(abort.latency);
            return;
        }
        std::fprintf(stderr, "bench: %s: abort after %.0f ms: %s\n", fixture.name.c_str(), delay, error.c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    setvbuf(stdout, nullptr, _IONBF, 0);
    StartWatchdog(WatchdogSeconds);
    ComScope com;
    AllocationCounter spy;
    CascadeDriver::PrepareSuite();
    SettingsRecord settings;
    settings.UseExtensions = 1;   // list every file, not only folders
    std::strcpy(settings.ExtensionList, "*");
    ReplaceSettings(settings);

    std::vector<Fixture> fixtures = Fixtures(options.sizes, options.kinds);
    if (!EnsureFixtures(fixtures))
        return 1;

    CascadeDriver driver;
    CascadeProbe probe;
    if (!driver.Start()) {
        std::fprintf(stderr, "bench: the host could not be started\n");
        return 1;
    }
    probe.Install(driver.host.ThreadId());
    CascadeRuns runs(driver, probe, spy, options.secondPassBoundMs);
    runs.NoteQuiescence();

    std::vector<Samples> samples(fixtures.size());
    for (int run = 0; run < options.runs; ++run) {
        for (size_t f = 0; f < fixtures.size(); ++f) {
            Samples& s = samples[f];
            size_t floors = s.floor.size(), floorsInPopup = s.floorInPopup.size(), dones = s.done.size();
            MeasureListings(fixtures[f], fixtures[f].size <= options.bareUpTo, s);
            MeasureFloorInPopup(runs, fixtures[f], s);
            if (options.profile)
                MeasureThreadListings(runs, fixtures[f], s);
            MeasureCascade(runs, fixtures[f], s);
            if (options.each)
                PrintRun(run + 1, fixtures[f], s, floors, floorsInPopup, dones);
            PairRuns(s.shown, dones, s.floor, floors, s.shownOverFloor);
            PairRuns(s.done, dones, s.floor, floors, s.doneOverFloor);
            PairRuns(s.done, dones, s.floorInPopup, floorsInPopup, s.doneOverFloorInPopup);
            std::fprintf(stderr, "bench: run %d %s done\n", run + 1, fixtures[f].name.c_str());
        }
        if (run + 1 < options.runs)
            PrintTable(fixtures, samples, run + 1);   // so that a run cut short still tells something
    }
    if (options.runs > 0)
        PrintTable(fixtures, samples, options.runs);
    if (options.profile) {
        std::printf("\nSplits of the last run (ms)\n");
        for (size_t f = 0; f < fixtures.size(); ++f) {
            if (options.runs > 0) {
                PrintListingSplits("floor", fixtures[f], samples[f].floorSplits);
                PrintListingSplits("bare", fixtures[f], samples[f].bareSplits);
            }
            PrintWorkerSplits(fixtures[f]);
            if (options.runs > 0)
                PrintThreadListings(fixtures[f], samples[f]);
            const OpenMeasure& open = samples[f].lastOpen;
            if (options.runs > 0)
                std::printf("%-16s menu  entries drawn %d, measured %d until the second pass ended\n",
                            fixtures[f].name.c_str(), open.draws, open.measures);
        }
    }
    probe.Uninstall();
    driver.Stop();
    CascadeDriver::FinishSuite();
    return 0;
}
