/*
 * Gathers the context menu handlers of a list of classes by enumerating each class's handler keys
 * below HKEY_CLASSES_ROOT into one shared vector. That vector is also the record of what was
 * already found, so a class identifier registered under two classes stays with the earlier one.
 */
#include "handler_registry.h"

#include <algorithm>

namespace {

constexpr char HandlersBelowClass[] = "\\shellex\\ContextMenuHandlers";
constexpr int ClsidTextLength = 38;

bool ParseClsid(const std::string& text, CLSID& clsid)
{
    // The length test also guarantees that the text and its terminator fit `wide`.
    if (text.size() != ClsidTextLength || text.front() != '{')
        return false;
    wchar_t wide[ClsidTextLength + 1];
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, ClsidTextLength + 1);
    return SUCCEEDED(CLSIDFromString(wide, &clsid));
}

void AddHandlersOfClass(const std::string& classKey, std::vector<RegisteredHandler>& handlers)
{
    HKEY key;
    std::string path = classKey + HandlersBelowClass;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    char name[MAX_PATH];
    for (DWORD index = 0;; ++index) {
        // RegEnumKeyExA overwrites `size` with the length of the name it returned. Without the
        // reset, a longer name after a short one would fail and end the loop early.
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // the key's default value names the class; a key named by the class
        // identifier itself needs no value
        RegisteredHandler handler = {};
        handler.clsidText = RegistryDefaultValue(key, name);
        if (!ParseClsid(handler.clsidText, handler.clsid)) {
            handler.clsidText = name;
            if (!ParseClsid(handler.clsidText, handler.clsid))
                continue;
        }
        // Compares the parsed identifiers, so a difference in letter case between two texts does
        // not hide a duplicate.
        bool known = std::any_of(handlers.begin(), handlers.end(), [&](const RegisteredHandler& other) {
            return IsEqualCLSID(other.clsid, handler.clsid);
        });
        if (known)
            continue;
        handler.classKey = classKey;
        handler.keyName = name;
        handlers.push_back(handler);
    }
    RegCloseKey(key);
}

} // namespace

std::string RegistryDefaultValue(HKEY parent, const char* name)
{
    char value[MAX_PATH] = {};
    LONG size = sizeof value;
    // A value too long for the buffer fails here and reads as "", the same as a missing key.
    if (RegQueryValueA(parent, name, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

std::vector<RegisteredHandler> RegisteredContextMenuHandlers(const std::vector<std::string>& classes)
{
    std::vector<RegisteredHandler> handlers;
    for (const std::string& classKey : classes)
        AddHandlersOfClass(classKey, handlers);
    return handlers;
}
