// Time stamps of one popup of the cascade, taken inside the host's thread and
// at the start of the population worker: the linked library code is measured
// with hooks, not by watching the screen. A hook on the host's thread weighs
// on every message sent there (the menu's size and draw requests among them),
// so a quiet watch hooks only until WM_INITMENUPOPUP: its popup is timed by
// the caller, polling for the level's window, which the first drawn entry
// sets.
#pragma once

#include "menus/menu_model.h"

#include <windows.h>
#include <atomic>

struct PopupStamps {
    double initStart = 0;     // WM_INITMENUPOPUP reaches the owner window
    double busyStart = 0;     // the busy cursor's message is sent
    double busyEnd = 0;       // and has been handled
    double workerStart = 0;   // the population worker is being started
    double workerRunning = 0; // its thread runs
    double workerCom = 0;     // COM is started on it
    double initReturn = 0;    // the owner window procedure returned from it
    double firstMeasure = 0;  // the popup asks for its first entry's size
    double listed = 0;        // a listing run in place of the worker's start ended (ListInWorker)
    double shown = 0;         // the first entry of the popup is drawn: it is on screen
    double idle = 0;          // the menu loop first went idle afterwards
    // Time the menu thread spent answering the population workers' requests
    // (second pass), and how many it answered.
    double requests = 0;
    int requestCount = 0;
    // Entries of the popup drawn and measured once it was up.
    int draws = 0;
    int measures = 0;
    double measuring = 0;   // the owner window's time answering the popup's size requests
    double allDrawn = 0;    // every entry of the popup has been drawn once: the first paint is over
    double drawing = 0;     // the owner window's time answering the draw requests until then
};

enum class Stamping {
    Quiet,   // WM_INITMENUPOPUP only; no hook stays for the popup's own messages
    Full,    // every stamp above
};

class CascadeProbe {
public:
    CascadeProbe() = default;
    ~CascadeProbe() { Uninstall(); }
    CascadeProbe(const CascadeProbe&) = delete;
    CascadeProbe& operator=(const CascadeProbe&) = delete;

    // Watches the worker start of the host's thread's popups.
    void Install(DWORD hostThreadId);
    void Uninstall();

    // Stamps the next opening of `popup` from now on, hooking the host's
    // thread as `stamping` says; null ends the watch and its hooks. False
    // when a hook failed.
    bool Watch(HMENU popup, Stamping stamping = Stamping::Full);
    // The watched popup's worker thread first runs `listing` (with COM
    // initialised) and stamps its end, then fills the level as usual: a
    // listing measured in the very conditions of a population. Cleared by Watch.
    void ListInWorker(void (*listing)(void* context), void* context);
    PopupStamps Stamps() const;
    // The level the watched popup's worker was started for, or null.
    MenuLevel* WatchedLevel() const;

private:
    DWORD hostThread = 0;
    bool starterReplaced = false;
};
