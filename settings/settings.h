// The settings store: the process-wide option block, read from the registry
// once at start-up and written back when the options dialog is confirmed.
#pragma once

#include "settings_record.h"

// Readers on any thread see one consistent record and its match list.
const SettingsRecord& Settings();
const char* ExtensionMatchList();

void LoadSettings();
void SaveSettings();
void ProposeRestart();
char* AppendBackslash(char* path);
