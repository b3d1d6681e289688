// TLHost.exe: the context menu host as a program.
//   TLHost.exe [/explore] [/flags N] TARGET
//       a window; right-clicking it shows TARGET's context menu
//   TLHost.exe /open TARGET X Y [/explore] [/flags N] [/menubar] [STEP...] [/exit-after MS]
//       opens TARGET's menu at screen point X,Y (with /menubar: in the File
//       menu of the window's menu bar), runs the steps in order once the menu
//       is idle, then ends the menu unless a step chose a command
//   STEP: /select TEXT        highlight the entry TEXT of the current popup
//         /keys K[,K...]      press keys: right, left, up, down, enter, esc, a letter...
//         /wait MS
//         /screenshot NAME    save the screen as %TREELACE_BUILD%\screenshots\NAME.bmp
//   TARGET: a path, ::desktop, ::startmenu or ::csidl=N
// Exit code 0 when every step was done, 2 when an entry to select was
// missing (the navigation after it is skipped), 1 on failure.
#include "tests/host/context_menu_host.h"
#include "tests/host/menu_reading.h"
#include "tests/host/synthetic_input.h"
#include "tests/support/wine_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr DWORD MenuIdleTimeoutMs = 30000;
constexpr DWORD MenuEndTimeoutMs = 30000;
constexpr DWORD ScreenSettleMs = 300;
constexpr DWORD WatchdogGraceMs = 3000;
constexpr int ExitDone = 0, ExitFailed = 1, ExitEntryMissing = 2;

struct Step {
    std::string kind;
    std::string argument;
};

struct Script {
    bool scripted = false;
    HostMenuRequest request;
    std::vector<Step> steps;
    DWORD exitAfterMs = 0;
};

// Set before the watchdog thread is created and left alone afterwards, so that thread can read it
// without a lock.
ContextMenuHost* WatchedHost = nullptr;

void Say(const std::string& line)
{
    std::fprintf(stdout, "TLHost: %s\n", line.c_str());
    // Flushed line by line, so nothing already said depends on buffers being written out when
    // Watchdog ends the process.
    std::fflush(stdout);
}

std::string Hex(HRESULT value)
{
    char text[16];
    // The cast makes the negative failure codes print as eight digits: E_FAIL gives 0x80004005,
    // which fits the buffer with room to spare.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

// The desktop and start menu names match in any letter case, the "::csidl=" prefix only in lower
// case. Base 0 lets its number be decimal or hexadecimal, so ::csidl=0x10 gives 16. Text that
// matches none of the three is taken as a path.
HostTarget ParseTarget(const std::string& text)
{
    HostTarget target;
    if (lstrcmpiA(text.c_str(), "::desktop") == 0)
        target.csidl = CSIDL_DESKTOP;
    else if (lstrcmpiA(text.c_str(), "::startmenu") == 0)
        target.csidl = CSIDL_STARTMENU;
    else if (text.compare(0, 8, "::csidl=") == 0)
        target.csidl = int(std::strtol(text.c_str() + 8, nullptr, 0));
    else
        target.path = text;
    return target;
}

// Words are read left to right and the order counts: /flags replaces the whole value while
// /explore adds a bit, so "/flags 0 /explore" ends with CMF_EXPLORE and "/explore /flags 0" with
// 0. An option lacking its operand falls through to the last branch and is refused, as is a second
// bare target.
bool ParseArguments(int count, char** arguments, Script& script)
{
    bool haveTarget = false;
    for (int i = 1; i < count; ++i) {
        std::string word = arguments[i];
        bool more = i + 1 < count;
        // The three operands must exist: with `/open` at index 1, count has to be at least 5.
        if (word == "/open" && i + 3 < count) {
            script.scripted = haveTarget = true;
            script.request.target = ParseTarget(arguments[++i]);
            script.request.screenPoint.x = std::atoi(arguments[++i]);
            script.request.screenPoint.y = std::atoi(arguments[++i]);
        } else if (word == "/menubar") {
            script.request.menuBar = true;
        } else if (word == "/explore") {
            script.request.flags |= CMF_EXPLORE;
        } else if (word == "/flags" && more) {
            script.request.flags = UINT(std::strtoul(arguments[++i], nullptr, 0));
        } else if (word == "/exit-after" && more) {
            script.exitAfterMs = DWORD(std::strtoul(arguments[++i], nullptr, 0));
        } else if ((word == "/select" || word == "/keys" || word == "/wait" || word == "/screenshot") && more) {
            // The kind is stored without its slash, which is how RunSteps compares it.
            script.steps.push_back({ word.substr(1), arguments[++i] });
        } else if (word[0] != '/' && !haveTarget) {
            script.request.target = ParseTarget(word);
            haveTarget = true;
        } else {
            Say("unknown or incomplete argument " + word);
            return false;
        }
    }
    return haveTarget;
}

// An empty text is written as "-" so that it keeps its place: "Open", "", "Copy" becomes "Open | -
// | Copy".
std::string Joined(const std::vector<std::string>& texts)
{
    std::string line;
    for (const std::string& text : texts)
        line += (line.empty() ? "" : " | ") + (text.empty() ? std::string("-") : text);
    return line;
}

// Needs a tracked menu, since the menu handle and the handler reports are valid only from then on;
// RunScripted calls it after the idle wait.
void ReportMenu(const ContextMenuHost& host)
{
    Say("menu: " + Joined(MenuItemTexts(host.Menu())));
    for (const HandlerReport& handler : host.Handlers())
        Say("handler " + handler.clsid + " (" + handler.classKey + "): create " + Hex(handler.createResult)
            + ", initialize " + Hex(handler.initializeResult) + ", query " + Hex(handler.queryResult)
            + ", ids " + std::to_string(handler.firstId) + "+" + std::to_string(handler.idCount));
}

// Presses the keys of a comma-separated list one by one, each only after the menu has taken the
// one before. For "down,enter" the comma at 4 yields "down", `start` moves to 5, and the next
// search finds no comma, so "enter" is the last. Names are looked up as they are reached, so the
// keys before an unknown name have already been pressed.
bool PressKeys(ContextMenuHost& host, const std::string& list)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        WORD key = VirtualKeyNamed(name);
        if (!key) {
            Say("unknown key " + name);
            return false;
        }
        if (!host.PressKey(key)) {
            Say("the menu did not take key " + name);
            return false;
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

// A missing entry clears `navigating`: later select and keys steps then match no branch and do
// nothing, since they would act on the wrong entry, while waits and screenshots still run. The
// outcome stays ExitEntryMissing unless the run itself fails.
int RunSteps(ContextMenuHost& host, const std::vector<Step>& steps)
{
    bool navigating = true;
    int outcome = ExitDone;
    for (const Step& step : steps) {
        // Once a step has chosen a command or closed the menu, the remaining steps are skipped
        // without changing the outcome; only a wait needs no menu.
        if (!host.MenuTracked() && step.kind != "wait") {
            Say("the menu has ended; skipping " + step.kind);
            continue;
        }
        if (step.kind == "select" && navigating) {
            if (!host.HighlightEntry(step.argument)) {
                Say("no entry \"" + step.argument + "\" in the current popup; skipping the navigation after it");
                navigating = false;
                outcome = ExitEntryMissing;
            } else {
                Say("highlighted \"" + step.argument + "\"; status bar: " + host.StatusText());
            }
        } else if (step.kind == "keys" && navigating) {
            if (!PressKeys(host, step.argument))
                return ExitFailed;
            Say("keys " + step.argument + " taken; status bar: " + host.StatusText());
        } else if (step.kind == "wait") {
            Sleep(DWORD(std::strtoul(step.argument.c_str(), nullptr, 0)));
        } else if (step.kind == "screenshot") {
            // An idle menu loop does not prove that the popups are fully drawn, so the capture
            // waits a little first.
            Sleep(ScreenSettleMs);
            Say("screenshot " + SaveScreenshot(step.argument));
        }
    }
    return outcome;
}

// Works in two stages: with /exit-after 5000 the menu is cancelled after about 5 seconds, and the
// process is ended with code 1 about 3 seconds later even if the host's thread hangs. A run that
// returns from main within that grace keeps its own exit code.
DWORD WINAPI Watchdog(void* parameter)
{
    Sleep(DWORD(reinterpret_cast<UINT_PTR>(parameter)));
    Say("time is up; ending the menu");
    if (WatchedHost)
        WatchedHost->CancelMenu();
    Sleep(WatchdogGraceMs);
    ExitProcess(ExitFailed);
}

int RunScripted(ContextMenuHost& host, const Script& script)
{
    // Zero, the default, means no watchdog. It starts before the menu is opened, so its time also
    // covers building the menu.
    if (script.exitAfterMs) {
        WatchedHost = &host;
        HANDLE watchdog = CreateThread(nullptr, 0, Watchdog, reinterpret_cast<void*>(UINT_PTR(script.exitAfterMs)), 0, nullptr);
        // Closing the handle does not stop the thread.
        if (watchdog)
            CloseHandle(watchdog);
    }
    ParkPointer();
    if (!host.OpenMenu(script.request) || !host.WaitForMenuIdle(MenuIdleTimeoutMs)) {
        // The result may be read only after the menu has ended, so even the failure path waits
        // before it reports what building gave.
        host.WaitForMenuEnd(MenuEndTimeoutMs);
        Say("no menu: building it gave " + Hex(host.Result().buildResult) + ", "
            + std::to_string(host.Result().menuEntries) + " entries");
        return ExitFailed;
    }
    ReportMenu(host);
    int outcome = RunSteps(host, script.steps);
    // Runs after failed steps too, so a menu they left open is closed. The wait that follows lasts
    // until a chosen command has been invoked, which is why the result is read only after it.
    host.CancelMenu();
    if (!host.WaitForMenuEnd(MenuEndTimeoutMs)) {
        Say("the menu did not end");
        return ExitFailed;
    }
    HostMenuResult result = host.Result();
    if (result.command)
        Say("chose " + std::to_string(result.command) + " of " + result.owner + " (verb \"" + result.verb
            + "\"), InvokeCommand " + Hex(result.invokeResult));
    else
        Say("dismissed");
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    Script script;
    if (!ParseArguments(argc, argv, script)) {
        Say("usage: TLHost [/explore] [/flags N] TARGET | TLHost /open TARGET X Y [steps] [/exit-after MS]");
        return ExitFailed;
    }
    ContextMenuHost host;
    // The request has to be in place before Start.
    if (!script.scripted)
        host.SetInteractiveRequest(script.request);
    if (!host.Start()) {
        Say("cannot create the host window");
        return ExitFailed;
    }
    if (!script.scripted) {
        host.WaitUntilClosed();
        return ExitDone;
    }
    int outcome = RunScripted(host, script);
    host.Stop();
    return outcome;
}
