// The settings store: the process-wide option block, read from the registry
// once at start-up and written back when the options dialog is confirmed.
#pragma once

#include "item_filter.h"
#include "settings_record.h"

// Readers on any thread see one consistent record and its match list.
const SettingsRecord& Settings();
const char* ExtensionMatchList();

void LoadSettings();
void SaveSettings();

// Writes the handler key for all files when `settings` ask for it (both
// AssociateWithFiles and IncludeParent on), deletes it otherwise. False when
// the key could not be brought to that state (no rights to the classes root).
bool ApplyAllFilesHandler(const SettingsRecord& settings);
// False when the key exists and could not be deleted.
bool RemoveAllFilesHandler();
void ProposeRestart();
// Writes Snugbar's logon entry in the Run key when `settings` ask for it
// (StatusBarFitting on), deletes it otherwise. False when the key could not
// be brought to that state (a Run key the user may not change).
bool ApplyLogonEntry(const SettingsRecord& settings);
// Writes the system's submenu show delay; false when the desktop settings
// refuse it (a key the user may not change).
bool ApplyMenuShowDelay(const SettingsRecord& settings);
// Tells the user that the handler key for all files could not be changed.
void ReportAllFilesHandlerRefused();
// Tells the user that Snugbar's logon entry could not be changed.
void ReportLogonEntryRefused();
// Tells the user that the submenu show delay could not be changed.
void ReportMenuShowDelayRefused();
char* AppendBackslash(char* path);

// Makes `edited` the current settings: normalises its extension list, builds
// the match list and publishes both at once.
void ReplaceSettings(const SettingsRecord& edited);

// The item filter over the current settings.
bool ItemPassesFilter(const char* name, uint32_t attributes);
FilterVerdict FilterByAttributes(uint32_t attributes);
