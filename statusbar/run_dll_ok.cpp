/*
 * Keeps a four-byte flag as a binary registry value.
 */
#include "run_dll_ok.h"
#include "../base/registry_names.h"

bool ReadRunDllOk(HKEY settingsKey, DWORD& value)
{
    DWORD data = 0;
    DWORD size = sizeof data;
    // A longer value fails with ERROR_MORE_DATA and a shorter one lowers size; data keeps both
    // away from the caller's variable.
    if (RegQueryValueExA(settingsKey, RunDllOkValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size)
            != ERROR_SUCCESS || size != sizeof data)
        return false;
    value = data;
    return true;
}

void WriteRunDllOk(HKEY settingsKey, DWORD value)
{
    RegSetValueExA(settingsKey, RunDllOkValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value), sizeof value);
}
