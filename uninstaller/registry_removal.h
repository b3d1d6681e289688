// The registry entries that make the shell load Treelace, and their removal.
#pragma once

// Removes the handler and class keys, the settings key, the logon entry, the
// entry in the list of installed programs and the NT shell's approval of the
// class, in that order. What does not exist, or cannot be removed, is left as
// it is.
void RemoveRegistration();
