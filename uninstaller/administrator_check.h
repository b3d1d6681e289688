// Whether the process may remove the machine-wide registration (Windows NT).
#pragma once

// True when the process token's groups include the built-in Administrators
// group; false also when the token or its groups cannot be read.
bool IsAdministrator();
