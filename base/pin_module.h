// Keeping a module mapped: pinned for the rest of the process's life, or held
// by a reference while something of the module still runs.
#pragma once

#include <windows.h>

// Pins the module whose image holds `address`: GetModuleHandleExA where the
// system has it (Windows XP on), PinModuleByFileName otherwise. False when the
// address lies in no module or neither way worked.
bool PinModuleContaining(const void* address);

// One more reference to the module whose image holds `address`, the same two
// ways, to be given back with FreeLibrary. Null when none was taken.
HMODULE ReferenceModuleContaining(const void* address);

// The way of the older systems: one more reference through the module's own
// full file name. No search path is involved, so it is this very file that
// gets the reference; null when the name does not load `module` itself.
HMODULE ReferenceModuleByFileName(HMODULE module);

// ReferenceModuleByFileName, never given back.
bool PinModuleByFileName(HMODULE module);
