// The library's one COM class.
#pragma once

#include "registry_names.h"
#include <windows.h>

// {3d9a61c4-7be2-4f58-8c0d-15e6a92b47f0}
constexpr CLSID CLSID_TreelaceHandler =
    { 0x3d9a61c4, 0x7be2, 0x4f58, { 0x8c, 0x0d, 0x15, 0xe6, 0xa9, 0x2b, 0x47, 0xf0 } };
