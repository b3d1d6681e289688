// Driving the cascade through the context menu host: the host's thread creates
// the handler of the library code linked into this test program (so the test
// can read the menu model and the counts the code keeps), tracks the real
// menu, and the test walks it with real input.
#pragma once

#include "menus/menu_model.h"
#include "tests/host/context_menu_host.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

// Serves the linked handler class in the apartment of another thread of this
// process, where it takes precedence over the registered Treelace.dll.
class LinkedHandlerService {
public:
    LinkedHandlerService() = default;
    ~LinkedHandlerService() { Stop(); }
    LinkedHandlerService(const LinkedHandlerService&) = delete;
    LinkedHandlerService& operator=(const LinkedHandlerService&) = delete;

    // `threadWindow` is a window of the thread whose apartment gets the class.
    bool Start(HWND threadWindow);
    void Stop();

private:
    HWND window = nullptr;
};

class CascadeDriver {
public:
    static constexpr DWORD StepTimeoutMs = 15000;
    static constexpr POINT MenuPoint = { 120, 80 };

    // Once per test program: the linked library code attached, the real
    // library's registration in place (the host finds the class through it).
    static void PrepareSuite();
    static void FinishSuite();

    bool Start();
    void Stop();

    ::testing::AssertionResult OpenHostMenu(const std::string& path, int csidl = -1, UINT flags = CMF_NORMAL);
    // The same entries in the File popup of the host window's menu bar, File open.
    ::testing::AssertionResult OpenMenuBar(const std::string& path);
    // Highlights the Treelace entry and opens its popup with the Right key.
    ::testing::AssertionResult OpenTreelace();
    // The host's menu of `path`, then the Treelace entry's popup: level 1.
    ::testing::AssertionResult OpenCascade(const std::string& path);
    // The host's menu of `folder` (of the special folder `csidl` unless it is
    // -1), the Treelace entry's popup, and down through the entries named by
    // `folders`, each opened once its level is examined: level 1 + folders.size().
    ::testing::AssertionResult OpenCascadeDown(const std::string& folder, const std::vector<std::string>& folders,
                                               int csidl = -1);
    // In the popup of level k, moves the highlight onto `position` with the keys.
    ::testing::AssertionResult Highlight(UINT32 level, int position);
    // Highlights an entry of level k and opens its popup: level k + 1.
    ::testing::AssertionResult OpenEntry(UINT32 level, int position);
    // Moves the pointer and waits until it stays there: a late motion event of
    // the X server can put it back where it was.
    ::testing::AssertionResult MovePointer(POINT screen);
    // While the menu's thread is busy (no warp reaches the X pointer then),
    // keeps putting the pointer at `screen` until `done` holds; false on timeout.
    static bool HoldPointerUntil(POINT screen, const std::function<bool()>& done, DWORD timeoutMs = StepTimeoutMs);
    // Ends the menu (Esc until it is gone, cancelling as a last resort).
    ::testing::AssertionResult CloseMenu();

    // The published level k, or null.
    static MenuLevel* Level(UINT32 k) { return LevelAt(k); }
    // True once the level is published with its entries in its menu.
    bool WaitForLevel(UINT32 k, DWORD timeoutMs = StepTimeoutMs);
    // True once every entry of level k has been examined by the second pass;
    // false once `timeoutMs` has passed without one more entry examined (the
    // second pass of a large level takes as long as the machine's load makes it).
    bool WaitForExamined(UINT32 k, DWORD timeoutMs = StepTimeoutMs);

    // The record behind each entry of `menu` (read through the item data), or
    // null for an entry whose level or record is unknown.
    static MenuItem* RecordAt(HMENU menu, int position);
    static std::vector<std::string> EntryNames(HMENU menu);
    // The entry whose record is named `name`, or -1.
    static int PositionOf(HMENU menu, const std::string& name);

    ContextMenuHost host;
    LinkedHandlerService service;

private:
    ::testing::AssertionResult Open(const HostMenuRequest& request);
};

// Builds folders and files below `root`: a name ending in '\' is a folder.
void BuildTree(const std::string& root, const std::vector<std::string>& entries);
// The counts of threads and levels when nothing of a menu is alive.
struct Quiescence {
    int threads;
    int levels;
    int popups;
};
Quiescence Measure();
// Waits until the counts are back to `baseline`; false on timeout.
bool WaitForQuiescence(const Quiescence& baseline, DWORD timeoutMs);
