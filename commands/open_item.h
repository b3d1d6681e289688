// Opening the current cascade entry through the shell, or the options dialog
// for the Treelace entry itself.
#pragma once

// Runs on the menu owner's thread; returns at once, the work runs on a worker.
void OpenCurrentItem();
