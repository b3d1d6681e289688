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

// Makes `edited` the current settings: normalises its extension list, builds
// the match list and publishes both at once.
void ReplaceSettings(const SettingsRecord& edited);

// The item filter over the current settings.
bool ItemPassesFilter(const char* name, uint32_t attributes);
