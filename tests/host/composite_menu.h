// The context menu Explorer builds for one item: the shell's own verbs, then
// the entries of every registered handler, each in its own range of command
// identifiers; help texts, invocation and menu messages routed to the owner
// of an identifier.
#pragma once

#include "shell_item.h"

#include <windows.h>
#include <shlobj.h>
#include <string>
#include <vector>

// What the host saw of one registered handler.
struct HandlerReport {
    std::string clsid;
    std::string classKey;       // the class it was registered under
    HRESULT createResult = E_FAIL;
    HRESULT initializeResult = E_FAIL;
    HRESULT queryResult = E_FAIL;
    UINT firstId = 0;           // its range of command identifiers
    UINT idCount = 0;
    bool hasMenu2 = false;
    bool hasMenu3 = false;
};

class CompositeContextMenu {
public:
    static constexpr UINT FirstCommandId = 1;
    static constexpr UINT LastCommandId = 0x7FFF;
    static constexpr char ShellPartName[] = "shell";

    CompositeContextMenu() = default;
    ~CompositeContextMenu() { Release(); }
    CompositeContextMenu(const CompositeContextMenu&) = delete;
    CompositeContextMenu& operator=(const CompositeContextMenu&) = delete;

    // `flags` go to every QueryContextMenu (CMF_NORMAL, CMF_EXPLORE, ...).
    HRESULT Build(HWND owner, const ShellItem& item, UINT flags);
    // Fills the same menu anew with new handler objects, as Explorer refills
    // its File menu each time it opens; the old entries are destroyed.
    HRESULT Rebuild(HWND owner, const ShellItem& item, UINT flags);
    // Destroys the menu and releases every object; on the building thread.
    void Release();

    HMENU Menu() const { return menu; }
    const std::vector<HandlerReport>& Handlers() const { return reports; }

    // Name of the part that owns a command ("shell" or a class identifier), or empty.
    std::string OwnerOf(UINT id) const;
    // The owner's help text for a command, asked as Explorer asks it.
    std::wstring HelpText(UINT id) const;
    std::string Verb(UINT id) const;
    HRESULT Invoke(HWND owner, UINT id, POINT point) const;
    // Hands WM_INITMENUPOPUP, WM_MEASUREITEM, WM_DRAWITEM and WM_MENUCHAR to
    // the IContextMenu2/3 of the part they concern; false when none took it.
    bool ForwardMenuMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) const;

private:
    struct Part {
        std::string name;
        IContextMenu* menu = nullptr;
        IContextMenu2* menu2 = nullptr;
        IContextMenu3* menu3 = nullptr;
        HKEY classKey = nullptr;
        UINT firstId = 0;
        UINT idCount = 0;
        bool Owns(UINT id) const { return id >= firstId && id - firstId < idCount; }
    };

    void Fill(HWND owner, const ShellItem& item, UINT flags);
    void ReleaseParts();
    void AddShellVerbs(HWND owner, const ShellItem& item, UINT flags);
    void AddHandlers(const ShellItem& item, UINT flags);
    bool AddPart(Part& part, UINT index, UINT flags, HRESULT* queryResult);
    const Part* PartOfCommand(UINT id) const;
    const Part* PartOfPopup(HMENU popup) const;
    UINT HandlerInsertIndex() const;

    HMENU menu = nullptr;
    UINT nextId = FirstCommandId;
    std::vector<Part> parts;
    std::vector<HandlerReport> reports;
};
