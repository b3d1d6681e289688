// Keeping a module mapped for the rest of the process's life.
#pragma once

#include <windows.h>

// Pins the module whose image holds `address`: GetModuleHandleExA where the
// system has it (Windows XP on), PinModuleByFileName otherwise. False when the
// address lies in no module or neither way worked.
bool PinModuleContaining(const void* address);

// The way of the older systems: one more reference through the module's own
// full file name, which is never given back. No search path is involved, so it
// is this very file that gets the reference.
bool PinModuleByFileName(HMODULE module);
