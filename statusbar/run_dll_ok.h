// "RunDLLOK" in the settings key: the installer in the shell's process sets it
// to 1 when fitting is in place; Snugbar waits for that and puts it back to 0.
#pragma once

#include <windows.h>

// False when the value is absent or not 4 bytes long; `value` is then unchanged.
bool ReadRunDllOk(HKEY settingsKey, DWORD& value);
void WriteRunDllOk(HKEY settingsKey, DWORD value);
