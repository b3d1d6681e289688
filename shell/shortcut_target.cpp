/*
 * Reads a single shortcut through a reader that lives for one call.
 */
#include "item_description.h"
#include "shortcut_reader.h"

LPITEMIDLIST GetShortcutTarget(IShellFolder* folder, LPCITEMIDLIST list)
{
    ShortcutReader reader;
    return reader.Target(folder, list);
}
