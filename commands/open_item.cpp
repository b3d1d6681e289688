#include "open_item.h"

void OpenCurrentItem() {}
