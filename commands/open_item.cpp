#include "open_item.h"
#include "command_thread.h"
#include "split_list.h"
#include "worker_apartment.h"
#include "../menus/menu_session.h"
#include "../base/module_state.h"
#include "../base/pump_messages.h"
#include "../settings/options_dialog.h"
#include "../shell/item_description.h"
#include "../shell/shell_idlist.h"

#include <new>

std::atomic<int> LiveOpenRequests;

namespace {

constexpr char ForegroundWindowClass[] = "BUTTON";
constexpr char ForegroundWindowTitle[] = "Treelace";
// SEE_MASK_INVOKEIDLIST: the item's default command; DDEWAIT: the thread ends
// right after the call, so a DDE conversation must be finished within it.
constexpr ULONG OpenMask = SEE_MASK_INVOKEIDLIST | SEE_MASK_FLAG_DDEWAIT;
constexpr DWORD ExecuteGatePollMs = 10;
// What a later open waits at most for the one before it.
constexpr DWORD ExecuteGateTimeoutMs = 500;

// The shell sets the process's current directory for the program it starts
// (Wine does so during the call, lpDirectory given or not), so two opens at
// once could start each other's program in the wrong folder: one worker at a
// time runs the shell's execution. An open that keeps its turn past the bound
// is showing a window of the shell's own (an error box, open-with) instead of
// starting a program, and the next one goes ahead without the turn. The wait
// dispatches the thread's messages: the worker is in a single-threaded
// apartment, whose windows would otherwise go unanswered meanwhile.
std::atomic<bool> ExecuteGate;

class ExecuteTurn {
public:
    ExecuteTurn()
    {
        DWORD start = GetTickCount();
        while (!(owned = !ExecuteGate.exchange(true)) && GetTickCount() - start < ExecuteGateTimeoutMs)
            WaitPumping(nullptr, ExecuteGatePollMs);
    }
    ~ExecuteTurn()
    {
        if (owned)
            ExecuteGate = false;
    }
    ExecuteTurn(const ExecuteTurn&) = delete;
    ExecuteTurn& operator=(const ExecuteTurn&) = delete;

private:
    bool owned;
};

OpenRequest* NewRequest()
{
    OpenRequest* request = new (std::nothrow) OpenRequest{};
    if (request)
        ++LiveOpenRequests;
    return request;
}

void FreeRequest(OpenRequest* request)
{
    FreeShellBlock(request->IdList);
    delete request;
    --LiveOpenRequests;
}

// Null when the entry has no list to open.
OpenRequest* RequestFor(const MenuItem& record)
{
    LPCITEMIDLIST list = record.link ? record.link : record.target;
    if (!list || IdListIsEmpty(list))
        return nullptr;
    OpenRequest* request = NewRequest();
    if (!request)
        return nullptr;
    SplitList split;
    if (split.Split(list))
        GetItemName(DesktopFolder, split.parent, request->WorkingDirectory, SHGDN_FORPARSING);
    request->IdList = IdListCopy(list);
    request->cascade = CurrentCascade();
    if (!request->IdList) {
        FreeRequest(request);
        return nullptr;
    }
    return request;
}

// A parent without a file-system path (a virtual folder) yields a name that
// is no directory; the shell could then start no program at all.
LPCSTR UsableDirectory(const char* directory)
{
    DWORD attributes = GetFileAttributesA(directory);
    bool isDirectory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    return isDirectory ? directory : nullptr;
}

// An unshown window of this thread takes the foreground from the menu owner.
void LeaveCascade(const CascadeOrigin& cascade)
{
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, ForegroundWindowClass, ForegroundWindowTitle, WS_POPUP,
                                  0, 0, 0, 0, nullptr, nullptr, ModuleInstance, nullptr);
    TakeForeground(window);
    if (window)
        DestroyWindow(window);
    EndCascade(cascade);
}

// The menu whose cascade an open has ended already, on the menu thread only.
// One gesture may ask twice: Enter counts when pressed and when released, and
// the release can arrive before the menu has ended.
struct {
    bool opened;
    UINT32 session;
} LastOpen;

bool OpenedInThisMenu()
{
    return LastOpen.opened && LastOpen.session == MenuSession;
}

void NoteOpen()
{
    LastOpen = { true, MenuSession };
}

} // namespace

void OpenCurrentItem()
{
    if (OpenedInThisMenu())
        return;
    UINT32 current = CurrentItemId;
    if (ItemLevel(current) == 0) {
        // the dialog takes the foreground, which does not end the menu everywhere
        if (RunDetachedThread(OptionsWorker, nullptr)) {
            NoteOpen();
            EndCascade(CurrentCascade());
        }
        return;
    }
    MenuItem* record = ItemRecord(current);
    OpenRequest* request = record ? RequestFor(*record) : nullptr;
    if (!request)
        return;
    if (RunDetachedThread(OpenItemWorker, request))
        NoteOpen();
    else
        FreeRequest(request);
}

DWORD WINAPI OpenItemWorker(void* parameter)
{
    auto* request = static_cast<OpenRequest*>(parameter);
    LeaveCascade(request->cascade);
    {
        WorkerApartment apartment(WorkerApartment::Com);
        SHELLEXECUTEINFOA execute = {};
        execute.cbSize = sizeof execute;
        execute.fMask = OpenMask;
        execute.lpDirectory = UsableDirectory(request->WorkingDirectory);
        execute.nShow = SW_SHOWNORMAL;
        execute.lpIDList = request->IdList;
        ExecuteTurn turn;
        // failures are the shell's to report; it shows its own message where it has one
        ShellExecuteExA(&execute);
    }
    FreeRequest(request);
    return 0;
}
