/*
 * Holds the menu model's shared storage, zeroed before any code runs.
 */
#include "menu_records.h"

std::atomic<MenuLevel*> LevelTable[LevelCount];
MenuLevel RootLevel;
MenuItem RootItem;
