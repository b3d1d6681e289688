/*
 * Repeats the submenu decision for a level's shown entries on the calling thread and times it.
 * ExamineDirectly rebuilds each entry without its decided flags, has DecideSubmenu set them again
 * and compares the outcome with the level's; ExamineSteadily repeats such rounds and takes its
 * pace from the later ones. KeptEntries supplies a level with lists of its own.
 */
#include "direct_examination.h"
#include "bench_clock.h"
#include "menus/examine_entries.h"
#include "shell/item_description.h"
#include "shell/shell_idlist.h"

namespace {

// Cleared before DecideSubmenu and compared after it, so a bit found set there comes from the call
// and not from the level.
constexpr UINT32 DecidedFlags = HasSubmenu | ShowParentEntry;
constexpr size_t SteadyMinRounds = 6;
constexpr double SteadyRunMs = 800;
constexpr size_t SteadyMaxRounds = 400;

} // namespace

DirectExamination ExamineDirectly(MenuLevel* level)
{
    DirectExamination result;
    // bound on this thread, as the worker binds it for its pass
    IShellFolder* levelFolder = BindToFolder(DesktopFolder, level->folder);
    for (int p = 0; p < level->entryCount; ++p) {
        const MenuItem& shown = level->items[level->entries[p]];
        // the entry as it was before its second pass; its lists are only borrowed
        MenuItem entry{};
        entry.target = shown.target;
        entry.link = shown.link;
        entry.flags = shown.flags & ~DecidedFlags;
        double started = NowMs();
        DecideSubmenu(entry, level, levelFolder);
        result.elapsed += NowMs() - started;
        if ((entry.flags & DecidedFlags) != (shown.flags & DecidedFlags))
            ++result.differing;
    }
    if (levelFolder)
        levelFolder->Release();
    return result;
}

SteadyExamination ExamineSteadily(MenuLevel* level, double firstRoundMs)
{
    SteadyExamination result;
    result.rounds.push_back(firstRoundMs);
    double sum = firstRoundMs;
    // Rounds of 100 ms end the loop at 8, when the sum reaches 800; rounds of 200 ms end it at 6,
    // the minimum.
    while (result.rounds.size() < SteadyMaxRounds && (result.rounds.size() < SteadyMinRounds || sum < SteadyRunMs)) {
        double round = ExamineDirectly(level).elapsed;
        result.rounds.push_back(round);
        sum += round;
    }
    // Rounded down: of 7 rounds the first 3 are dropped and the median is taken over the last 4.
    size_t later = result.rounds.size() / 2;
    result.pace = Median(std::vector<double>(result.rounds.begin() + later, result.rounds.end()));
    return result;
}

KeptEntries::KeptEntries(const MenuLevel* shown)
    : items(new MenuItem[shown->entryCount ? shown->entryCount : 1]()),
      entries(new INT32[shown->entryCount ? shown->entryCount : 1]())
{
    level.levelNumber = shown->levelNumber;
    level.folder = IdListCopy(shown->folder);
    level.folderFlags = shown->folderFlags;
    level.items = items.get();
    level.entries = entries.get();
    for (int p = 0; p < shown->entryCount; ++p) {
        const MenuItem& from = shown->items[shown->entries[p]];
        MenuItem& to = items[p];
        to.target = from.target ? IdListCopy(from.target) : nullptr;
        to.link = from.link ? IdListCopy(from.link) : nullptr;
        to.flags = from.flags.load();
        // The copies are packed in shown order, so entry p simply refers to item p, whatever index
        // it had in the source level.
        entries[p] = p;
        level.entryCount = level.itemCount = p + 1;
    }
}

KeptEntries::~KeptEntries()
{
    // Frees the copied lists while the arrays still exist; the unique_ptr members release only the
    // arrays afterwards.
    for (int p = 0; p < level.entryCount; ++p) {
        FreeShellBlock(items[p].target);
        FreeShellBlock(items[p].link);
    }
    FreeShellBlock(level.folder);
}
