#include "fitting_status_bar_proc.h"
#include "status_bar_edges.h"
#include "base/module_state.h"

#include <commctrl.h>
#include <cstring>
#include <vector>

std::atomic<WNDPROC> StatusBarClassProc{nullptr};
std::atomic<UINT> SnugbarMessage{0};

namespace {

constexpr WPARAM PartIndexMask = 0xFF;
constexpr int PartBorderIndex = 2;   // SB_GETBORDERS: horizontal, vertical, between parts
// The control may count a text in UTF-16 units while an ANSI copy of it takes
// up to three bytes for one unit (UTF-8 as the ANSI code page).
constexpr size_t MaxAnsiBytesPerUnit = 3;

// The bar's own procedure from before it was subclassed, kept on the bar;
// bars that got the procedure from the class have none.
constexpr char PreviousProcProperty[] = "Treelace_SnugbarPrevious";

WNDPROC PreviousProc(HWND window)
{
    if (HANDLE previous = GetPropA(window, PreviousProcProperty))
        return reinterpret_cast<WNDPROC>(previous);
    return StatusBarClassProc.load();
}

LRESULT PassOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC previous = PreviousProc(window);
    if (message == WM_NCDESTROY)
        RemovePropA(window, PreviousProcProperty);
    if (!previous)
        return DefWindowProcA(window, message, wParam, lParam);
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

bool HasFittedPartCount(HWND window)
{
    return SendMessageA(window, SB_GETPARTS, 0, 0) == FittedPartCount;
}

bool IsPartZero(WPARAM wParam)
{
    return (wParam & PartIndexMask) == 0;
}

// The length is answered in the low word; for a text of 65,536 units or more
// comctl32 carries it into the high word's low byte, below the drawing type.
constexpr LRESULT LengthOverflowBits = 0x00FF0000;

// SB_GETTEXTA takes no buffer size: the buffer is made as long as the text.
// A text too long for its length to be told would overrun any buffer; it is
// not read and counts as wide as the bar.
int32_t MeasurePartText(HWND window, HDC dc, int part, int32_t barWidth)
{
    LRESULT length = SendMessageA(window, SB_GETTEXTLENGTHA, part, 0);
    if (length & LengthOverflowBits)
        return barWidth;
    size_t units = LOWORD(length);
    std::vector<char> text((units + 1) * MaxAnsiBytesPerUnit, '\0');
    SendMessageA(window, SB_GETTEXTA, part, reinterpret_cast<LPARAM>(text.data()));
    text.back() = '\0';
    SIZE extent = {};
    GetTextExtentPoint32A(dc, text.data(), int(std::strlen(text.data())), &extent);
    return extent.cx;
}

// The texts are measured in the font the bar draws them with: a host may have
// given it one of its own, and the system's status font follows the DPI the
// library was loaded at. A bar without a font of its own draws in the status font.
HFONT BarFont(HWND window)
{
    HFONT own = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    return own ? own : StatusFont;
}

PartEdges FittedEdges(HWND window)
{
    int borders[3] = {};
    SendMessageA(window, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    StatusBarMeasures measures = {borders[PartBorderIndex], IconWidth, {}, 0};

    RECT client = {};
    GetClientRect(window, &client);
    measures.clientWidth = client.right;

    HDC dc = GetDC(window);
    HGDIOBJ previous = SelectObject(dc, BarFont(window));
    for (int part = 0; part < FittedPartCount; ++part)
        measures.textWidths[part] = MeasurePartText(window, dc, part, measures.clientWidth);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return ComputeStatusBarEdges(measures);
}

} // namespace

void SubclassStatusBar(HWND bar)
{
    WNDPROC current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(bar, GWLP_WNDPROC));
    if (current == &FittingStatusBarProc)
        return;   // made after the class got the procedure, or subclassed before
    // kept before the bar can run the new procedure, which passes messages on to it
    SetPropA(bar, PreviousProcProperty, reinterpret_cast<HANDLE>(current));
    WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FittingStatusBarProc)));
    if (previous && previous != current)
        SetPropA(bar, PreviousProcProperty, reinterpret_cast<HANDLE>(previous));
}

LRESULT CALLBACK FittingStatusBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const UINT snugbar = SnugbarMessage.load();
    if (snugbar != 0 && message == snugbar) {
        if (IsPartZero(wParam) && HasFittedPartCount(window))
            SendMessageA(window, SB_SETPARTS, FittedPartCount, 0);
    } else if (message == SB_SETTEXTA || message == SB_SETTEXTW) {
        // posted, so that the new text is in place when the parts are fitted
        if (IsPartZero(wParam) && HasFittedPartCount(window))
            PostMessageA(window, SB_SETPARTS, FittedPartCount, 0);
    } else if (message == SB_SETPARTS && wParam == FittedPartCount) {
        PartEdges fitted = FittedEdges(window);
        int edges[FittedPartCount];
        for (int part = 0; part < FittedPartCount; ++part)
            edges[part] = fitted[part];
        return PassOn(window, message, wParam, reinterpret_cast<LPARAM>(edges));
    }
    return PassOn(window, message, wParam, lParam);
}
