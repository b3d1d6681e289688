// Which windows that exist when fitting is installed get their status bar fitted.
#pragma once

// True for class names that begin with "CabinetWClass", ignoring the case of
// the letters A to Z only (the test must not depend on the locale).
bool IsCabinetClassName(const char* className);
