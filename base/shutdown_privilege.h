// The shutdown privilege, which a restart needs on Windows NT. Shared by the
// library's restart offer and TLUninst.
#pragma once

// False when the token does not hold the privilege or cannot be adjusted.
bool EnableShutdownPrivilege();
