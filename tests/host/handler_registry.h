// The context menu handlers registered for a list of registry classes, in the
// order Explorer loads them: class by class, keys in registry order, each
// class identifier once.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

struct RegisteredHandler {
    CLSID clsid;
    std::string clsidText;
    std::string classKey;  // the class it was found under, e.g. "Folder"
    std::string keyName;   // the key below ...\shellex\ContextMenuHandlers
};

std::vector<RegisteredHandler> RegisteredContextMenuHandlers(const std::vector<std::string>& classes);

// The default value of the key `name` below `parent`, or "".
std::string RegistryDefaultValue(HKEY parent, const char* name);
