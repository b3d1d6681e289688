// The closing message, and the restart that completes the removal.
#pragma once

#include <windows.h>

// On Windows NT the shutdown privilege is enabled first; without it the
// message only tells the user to restart. Otherwise the user is asked, and
// Yes restarts the computer.
void PromptRestart(HINSTANCE resources, bool windowsNT);
