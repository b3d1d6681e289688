// Settings changed for the scope of a test and put back afterwards.
#pragma once

#include "settings/settings.h"

#include <functional>

class SettingsChange {
public:
    explicit SettingsChange(const std::function<void(SettingsRecord&)>& edit) : saved(Settings())
    {
        SettingsRecord edited = saved;
        edit(edited);
        ReplaceSettings(edited);
    }
    ~SettingsChange() { ReplaceSettings(saved); }
    SettingsChange(const SettingsChange&) = delete;
    SettingsChange& operator=(const SettingsChange&) = delete;

private:
    SettingsRecord saved;
};
