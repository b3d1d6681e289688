// Status bar fitting ("Snugbar") in the shell's process.
#pragma once

// Last step of the process attach: starts the installer thread when this is
// the shell's process and fitting is on.
void StartStatusBarFitting();
