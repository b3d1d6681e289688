#include "settings.h"
#include "settings_resources.h"
#include "../base/shutdown_privilege.h"
#include "item_filter.h"
#include "../base/class_ids.h"
#include "../base/module_state.h"
#include "../base/registry_key.h"
#include "../base/registry_names.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The record and its match list are published together through one pointer.
// A replacement is built aside in a new block and made current with a single
// release store; blocks are never freed (one per load or confirmed options
// dialog), so a reader that still holds an older one keeps a consistent,
// unchanging pair for the life of the process.
struct PublishedSettings {
    SettingsRecord record;
    char matchList[MatchListSize];
};

PublishedSettings DefaultSettings = { SettingsRecord(), " exe com bat " };
std::atomic<const PublishedSettings*> Current{ &DefaultSettings };

constexpr char LogonCommandFormat[] = "RunDLL32 %sTreelace.dll,Snugbar";
constexpr char PromptCaption[] = "Treelace";
constexpr DWORD ValueTextSize = 260;

struct FlagValue {
    const char* name;
    uint32_t SettingsRecord::*field;
};

// In the order they are read and written.
constexpr FlagValue FlagValues[] = {
    { IncludeShortcutsValue, &SettingsRecord::IncludeShortcuts },
    { HiddenFoldersValue, &SettingsRecord::HiddenFolders },
    { IncludeParentValue, &SettingsRecord::IncludeParent },
    { AssociateWithFilesValue, &SettingsRecord::AssociateWithFiles },
    { UseExtensionsValue, &SettingsRecord::UseExtensions },
};

// Any type is read; a value larger than the field leaves the field alone, a
// shorter one replaces only its own bytes.
void ReadFlag(HKEY key, const char* name, uint32_t& field)
{
    uint32_t value = field;
    DWORD size = sizeof value;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS)
        field = value;
}

// Any type is read as text. Data without a terminator of its own ends where
// the data ends, or at the last byte of the buffer.
bool ReadText(HKEY key, const char* name, char* text, DWORD capacity)
{
    DWORD size = capacity;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
        return false;
    text[size < capacity ? size : capacity - 1] = '\0';
    return true;
}

void WriteFlag(HKEY key, const char* name, uint32_t value)
{
    RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

bool WriteText(HKEY key, const char* name, const char* text)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1))
        == ERROR_SUCCESS;
}

// Leading white space and a sign are accepted; text without digits gives 0.
int32_t ParseDelay(const char* text)
{
    return int32_t(std::strtol(text, nullptr, 10));
}

bool BuildLogonCommand(char* command, size_t size)
{
    char directory[MAX_PATH];
    // one character of the buffer is kept for the backslash
    UINT length = GetWindowsDirectoryA(directory, MAX_PATH - 1);
    if (length == 0 || length >= MAX_PATH - 1)
        return false;
    AppendBackslash(directory);
    std::snprintf(command, size, LogonCommandFormat, directory);
    return true;
}

void ReportRefusal(UINT textId)
{
    char text[TextBufferSize] = "";
    LoadStringA(ModuleInstance, textId, text, sizeof text);
    MessageBoxA(nullptr, text, PromptCaption, MB_ICONWARNING | MB_OK);
}

} // namespace

const SettingsRecord& Settings()
{
    return Current.load(std::memory_order_acquire)->record;
}

const char* ExtensionMatchList()
{
    return Current.load(std::memory_order_acquire)->matchList;
}

void ReplaceSettings(const SettingsRecord& edited)
{
    PublishedSettings* next = new (std::nothrow) PublishedSettings{ edited, {} };
    if (!next)
        return;
    next->record.AllFiles = NormaliseExtensionList(next->record.ExtensionList, next->matchList);
    Current.store(next, std::memory_order_release);
}

bool ItemPassesFilter(const char* name, uint32_t attributes)
{
    const PublishedSettings* current = Current.load(std::memory_order_acquire);
    return ItemPassesFilter(name, attributes, current->record, current->matchList);
}

FilterVerdict FilterByAttributes(uint32_t attributes)
{
    return FilterByAttributes(attributes, Settings());
}

void LoadSettings()
{
    SettingsRecord loaded;
    {
        RegistryKey key(HKEY_CURRENT_USER, SettingsKey, RegistryKey::CreateToRead);
        if (key) {
            for (const FlagValue& flag : FlagValues)
                ReadFlag(key, flag.name, loaded.*flag.field);
            char list[ExtensionListSize] = {};
            if (ReadText(key, ExtensionListValue, list, sizeof list))
                std::memcpy(loaded.ExtensionList, list, sizeof list);
        }
    }
    {
        RegistryKey key(HKEY_CURRENT_USER, DesktopKey, RegistryKey::CreateToRead);
        char text[ValueTextSize];
        if (key && ReadText(key, MenuShowDelayValue, text, sizeof text))
            loaded.MenuShowDelay = ParseDelay(text);
    }
    {
        RegistryKey key(HKEY_CURRENT_USER, RunKey, RegistryKey::CreateToRead);
        char text[ValueTextSize];
        loaded.StatusBarFitting = key && ReadText(key, SnugbarValue, text, sizeof text) ? 1 : 0;
    }
    ReplaceSettings(loaded);
}

bool ApplyAllFilesHandler(const SettingsRecord& settings)
{
    if (settings.AssociateWithFiles && settings.IncludeParent) {
        RegistryKey key(HKEY_CLASSES_ROOT, AllFilesHandlerKey);
        return key && WriteText(key, nullptr, TreelaceClassIdText);
    }
    return RemoveAllFilesHandler();
}

bool RemoveAllFilesHandler()
{
    return DeleteRegistryKey(HKEY_CLASSES_ROOT, AllFilesHandlerKey);
}

void SaveSettings()
{
    const SettingsRecord& settings = Settings();
    {
        RegistryKey key(HKEY_CURRENT_USER, SettingsKey);
        if (key) {
            for (const FlagValue& flag : FlagValues)
                WriteFlag(key, flag.name, settings.*flag.field);
            WriteText(key, ExtensionListValue, settings.ExtensionList);
        }
    }
    ApplyAllFilesHandler(settings);
    ApplyMenuShowDelay(settings);
    ApplyLogonEntry(settings);
}

bool ApplyMenuShowDelay(const SettingsRecord& settings)
{
    RegistryKey key(HKEY_CURRENT_USER, DesktopKey);
    char text[ValueTextSize];
    std::snprintf(text, sizeof text, "%d", int(settings.MenuShowDelay));
    return key && WriteText(key, MenuShowDelayValue, text);
}

bool ApplyLogonEntry(const SettingsRecord& settings)
{
    RegistryKey run(HKEY_CURRENT_USER, RunKey);
    if (!run)
        return false;
    if (settings.StatusBarFitting == 1) {
        char command[TextBufferSize];
        return BuildLogonCommand(command, sizeof command) && WriteText(run, SnugbarValue, command);
    }
    LONG deleted = RegDeleteValueA(run, SnugbarValue);
    return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

void ProposeRestart()
{
    // Windows 95 and 98 have no privileges to enable.
    bool enabled = !IsNT || EnableShutdownPrivilege();
    char text[TextBufferSize] = "";
    LoadStringA(ModuleInstance, enabled ? RestartQuestionString : RestartNeededString, text, sizeof text);
    if (!enabled) {
        MessageBoxA(nullptr, text, PromptCaption, MB_ICONWARNING | MB_OK);
        return;
    }
    if (MessageBoxA(nullptr, text, PromptCaption, MB_YESNO | MB_ICONQUESTION) == IDYES)
        ExitWindowsEx(EWX_REBOOT, 0);
}

void ReportAllFilesHandlerRefused()
{
    ReportRefusal(AllFilesHandlerRefusedString);
}

void ReportLogonEntryRefused()
{
    ReportRefusal(LogonEntryRefusedString);
}

void ReportMenuShowDelayRefused()
{
    ReportRefusal(MenuShowDelayRefusedString);
}

char* AppendBackslash(char* path)
{
    char* end = path + std::strlen(path);
    if (end == path)
        return path;
    // in a double-byte code page a trail byte can equal a backslash
    char* last = CharPrevA(path, end);
    if (last != end - 1 || *last != '\\') {
        end[0] = '\\';
        end[1] = '\0';
    }
    return path;
}
