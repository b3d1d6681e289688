#include "owner_draw.h"
#include "entry_metrics.h"
#include "icon_cells.h"
#include "menu_model.h"
#include "shown_name.h"
#include "../base/module_state.h"
#include "../settings/work_area.h"

#include <algorithm>

namespace {

constexpr UINT ShortcutOverlay = INDEXTOOVERLAYMASK(2);
constexpr UINT ShareOverlay = INDEXTOOVERLAYMASK(1);

struct Entry {
    MenuLevel* level;
    MenuItem* record;
};

enum class Request { Ours, Gone, Host };

// Whose entry a request is for. Entries of levels that are gone (or not yet
// counted) are answered without measuring or drawing anything.
Request Classify(UINT type, UINT id, ULONG_PTR data, Entry& entry)
{
    if (type != ODT_MENU || id != FirstCommandId)
        return Request::Host;
    if (!OwnMenuActive)
        return Request::Gone;
    UINT32 index = ItemIndex(UINT32(data));
    MenuLevel* level = ItemLevel(UINT32(data)) ? LevelAt(ItemLevel(UINT32(data))) : nullptr;
    if (!level || level->abort || !level->items || int(index) >= level->itemCount)
        return Request::Gone;
    entry = { level, &level->items[index] };
    return Request::Ours;
}

// Moves `rect` into `area` where it sticks out; for a rectangle larger than
// the area its left and top edges win.
void KeepInside(RECT& rect, const RECT& area)
{
    OffsetRect(&rect, std::min(0L, LONG(area.right - rect.right)), std::min(0L, LONG(area.bottom - rect.bottom)));
    OffsetRect(&rect, std::max(0L, LONG(area.left - rect.left)), std::max(0L, LONG(area.top - rect.top)));
}

// A popup that the system opened away from its parent's highlighted entry is
// moved sideways until its right edge meets that entry's left edge, but never
// off the work area of the monitor it opened on.
void PlaceBesideParent(MenuLevel* level)
{
    MenuLevel* parent = LevelAt(level->levelNumber - 1);
    if (!parent)
        return;
    RECT window;
    if (!GetWindowRect(level->menuWindow, &window))
        return;
    RECT reach = window;
    InflateRect(&reach, IconWidth, 0);
    RECT overlap;
    if (IntersectRect(&overlap, &reach, &parent->selectedRect))
        return;
    POINT opened = { (window.left + window.right) / 2, (window.top + window.bottom) / 2 };
    OffsetRect(&window, parent->selectedRect.left - window.right, 0);
    KeepInside(window, WorkAreaNear(opened));
    SetWindowPos(level->menuWindow, nullptr, window.left, window.top, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void DrawSeparator(HDC dc, RECT rect)
{
    rect.top += EntryGapsAt(SystemDpi).separatorDrop;
    DrawEdge(dc, &rect, EDGE_ETCHED, BF_TOP);
}

void DrawTitle(HDC dc, const RECT& rect, const MenuItem& record)
{
    ShownName name = EntryShownName(record);
    int x = rect.left + IconWidth + EntryGapsAt(SystemDpi).textGap;
    int y = rect.top + TextOffsetY;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawShownName(dc, x + 1, y + 1, 0, nullptr, name);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    DrawShownName(dc, x, y, 0, nullptr, name);
}

UINT IconStyle(const MenuItem& record)
{
    if (record.link)
        return ShortcutOverlay;
    if (record.flags & SFGAO_SHARE)
        return ShareOverlay;
    if (record.flags & GhostedItem)
        return ILD_BLEND50;
    return ILD_NORMAL;
}

void DrawNormal(HDC dc, const DRAWITEMSTRUCT& request, MenuLevel* level, const MenuItem& record)
{
    const RECT& rect = request.rcItem;
    bool selected = (request.itemState & ODS_SELECTED) != 0;
    COLORREF text = selected ? HighlightTextColor : MenuTextColor;
    COLORREF back = selected ? HighlightBackColor : MenuBackColor;
    int icon = selected ? record.openIcon : record.icon;
    EntryGaps gaps = EntryGapsAt(SystemDpi);
    if (selected) {
        RECT screen = rect;
        MapWindowPoints(level->menuWindow, HWND_DESKTOP, reinterpret_cast<POINT*>(&screen), 2);
        level->selectedRect = screen;
    }
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    DrawShownName(dc, rect.left + IconWidth + gaps.textGap, rect.top + TextOffsetY, ETO_OPAQUE, &rect,
                  EntryShownName(record));
    if (((record.flags & SFGAO_FOLDER) || record.link) && !record.examined) {
        SetTextAlign(dc, TA_RIGHT);
        ExtTextOutA(dc, rect.right - gaps.textGap, rect.top + TextOffsetY, 0, nullptr, "?", 1, nullptr);
    }
    DrawEntryIcon(dc, rect.left + gaps.iconLeft, rect.top + IconOffsetY, icon, IconStyle(record), back);
}

LONG NameWidth(const MenuItem& record)
{
    HDC dc = MenuDC ? MenuDC : GetDC(nullptr);
    HGDIOBJ previous = MenuDC ? nullptr : SelectObject(dc, MenuFont);
    SIZE extent = ShownNameExtent(dc, EntryShownName(record));
    if (!MenuDC) {
        SelectObject(dc, previous);
        ReleaseDC(nullptr, dc);
    }
    return extent.cx;
}

UINT EntryWidth(const MenuItem& record)
{
    return UINT(NameWidth(record) + IconWidth + EntryGapsAt(SystemDpi).measuredExtra);
}

} // namespace

void MeasureNames(MenuItem* items, const INT32* order, int count)
{
    for (int position = 0; position < count; ++position) {
        MenuItem& record = items[order[position]];
        if (record.name[0] && !record.measuredWidth)
            record.measuredWidth = EntryWidth(record);
    }
}

bool MeasureEntry(MEASUREITEMSTRUCT* request)
{
    Entry entry = {};
    Request kind = Classify(request->CtlType, request->itemID, request->itemData, entry);
    if (kind != Request::Ours) {
        if (kind == Request::Gone && OwnMenuActive)
            request->itemWidth = request->itemHeight = 0;
        return kind == Request::Gone;
    }
    EntryGaps gaps = EntryGapsAt(SystemDpi);
    if (!entry.record->name[0]) {
        request->itemWidth = 0;
        request->itemHeight = UINT(gaps.separatorHeight);
        return true;
    }
    MenuItem& record = *entry.record;
    if (!record.measuredWidth)
        record.measuredWidth = EntryWidth(record);
    request->itemWidth = record.measuredWidth;
    request->itemHeight = UINT(ItemHeight);
    return true;
}

bool DrawEntry(const DRAWITEMSTRUCT* request)
{
    Entry entry = {};
    Request kind = Classify(request->CtlType, request->itemID, request->itemData, entry);
    if (kind != Request::Ours)
        return kind == Request::Gone;
    MenuLevel* level = entry.level;
    const MenuItem& record = *entry.record;
    HDC dc = request->hDC;
    // a paint sends the entries in order, the first one first
    if (level->entryCount > 0 && UINT32(level->entries[0]) == ItemIndex(UINT32(request->itemData)))
        PaintStarts();
    HWND window = WindowFromDC(dc);
    bool windowChanged = window != level->menuWindow;
    level->menuWindow = window;
    // A popup sends every entry on each repaint, also when only one entry's
    // arrow square was invalidated: what would be clipped away is skipped.
    bool shown = (request->itemState & ODS_SELECTED) || RectVisible(dc, &request->rcItem);
    // The window under level 1's popup, taken to be the host's menu, is a
    // server call under Wine: it is looked up for the entries drawn and for a
    // new window, not for each of the hundreds a repaint skips.
    if (level->levelNumber == 1 && (shown || windowChanged || !RootLevel.menuWindow))
        RootLevel.menuWindow = GetWindow(window, GW_HWNDNEXT);
    if (ItemIndex(UINT32(request->itemData)) == 0 && level->levelNumber >= 2)
        PlaceBesideParent(level);
    if (!shown)
        return true;
    int saved = SaveDC(dc);
    if (!record.name[0])
        DrawSeparator(dc, request->rcItem);
    else if (record.icon == TitleEntryIcon)
        DrawTitle(dc, request->rcItem, record);
    else
        DrawNormal(dc, *request, level, record);
    RestoreDC(dc, saved);
    return true;
}
