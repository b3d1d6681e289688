#include "settings.h"

namespace {
SettingsRecord Current;
char MatchList[ExtensionListSize] = " exe com bat ";
}

const SettingsRecord& Settings() { return Current; }
const char* ExtensionMatchList() { return MatchList; }

void LoadSettings() {}
void SaveSettings() {}
void ProposeRestart() {}
char* AppendBackslash(char* path) { return path; }
void ReplaceSettings(const SettingsRecord& edited) { Current = edited; }
bool ItemPassesFilter(const char*, uint32_t) { return true; }
