#include "status_bar_fitting.h"

void StartStatusBarFitting() {}
