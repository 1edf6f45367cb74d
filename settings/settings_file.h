// Reading "ZuvazododoVu.ini" from disk: the checks and the two readings.
#pragma once

#include <string>

#include "settings/updater_settings.h"

namespace settings {

enum class SettingsFileState { kOk, kMissing, kNoSection };

// Full path of the settings file in the current directory.
std::wstring SettingsFilePath();

SettingsFileState CheckSettingsFile(const std::wstring& path);

StartupSettings ReadStartupSettings(const std::wstring& path);

// The private-profile keys, then the two names from the file's raw bytes as
// UTF-8 (which the Windows functions would misread).
FinishSettings ReadFinishSettings(const std::wstring& path);

}  // namespace settings
