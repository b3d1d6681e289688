// Process-wide state of the library: filled once at process attach, plus the
// tracking state of the one context menu a process shows at a time.
#pragma once

#include <windows.h>
#include <shlobj.h>
#include <commctrl.h>
#include <atomic>

// Start-up values, written by ModuleAttach only and read by every thread.
extern HINSTANCE ModuleInstance;
extern bool IsNT;
// The system keeps a text for an owner-drawn menu entry.
extern bool OwnerDrawnTextKept;
extern HBITMAP EntryBitmap;
extern HFONT StatusFont;
extern HFONT MenuFont;
// The screen's DPI (LOGPIXELSY) at start-up: the fonts and icon sizes above are
// taken at it, and lengths the library sets itself in pixels at 96 dpi grow by it.
extern int SystemDpi;
// Every icon lookup stores the handle it gets back, from any thread.
extern std::atomic<HIMAGELIST> SmallImageList;
extern int IconWidth;
extern int IconHeight;
extern UINT IdListFormat;
extern COLORREF MenuTextColor;
extern COLORREF MenuBackColor;
extern COLORREF HighlightTextColor;
extern COLORREF HighlightBackColor;
extern UINT OpenItemMessage;
extern UINT ItemMenuMessage;
extern UINT BusyCursorMessage;
extern int ItemHeight;
extern int ItemsPerColumn;
extern int TextOffsetY;
extern int IconOffsetY;
extern IMalloc* ShellAllocator;
extern IShellFolder* DesktopFolder;

// Per-menu tracking state. Written on the menu thread; the atomic ones are
// polled by population and command workers.
extern std::atomic<UINT32> CurrentItemId;
extern std::atomic<bool> OwnMenuActive;
extern std::atomic<bool> ItemMenuPending;
extern UINT16 FirstCommandId;
extern int BusyCursorCount;
extern std::atomic<HWND> MenuOwnerWindow;
extern WNDPROC OwnerOriginalProc;
extern bool OwnerSubclassed;
extern HDC MenuDC;
extern HHOOK WndProcHook;
extern HHOOK MouseHook;
// Counts the pointer's moves that the menu thread's mouse hook saw: a worker
// compares it rather than reading the pointer itself, which under Wine opens
// the worker thread's own connection to the X server on its first read.
extern std::atomic<UINT32> PointerMoves;
extern HHOOK KeyboardHook;

// Other shared variables.
extern LONG ObjectCount;
constexpr int TextBufferSize = 1024;
extern char TextBuffer[TextBufferSize];
