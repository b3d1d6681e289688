#include "direct_examination.h"
#include "bench_clock.h"
#include "menus/examine_entries.h"
#include "shell/item_description.h"

namespace {

constexpr UINT32 DecidedFlags = HasSubmenu | ShowParentEntry;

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
