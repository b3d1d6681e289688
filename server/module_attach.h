// Filling the module state when the library is mapped, and letting it go.
#pragma once

void ModuleAttach();
void ModuleDetach(bool processTerminating);
