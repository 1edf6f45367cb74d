// The updater's own settings ("ZuvazododoVu.ini"): what is read, with which
// defaults, and the rules that need no file. No Win32 here.
#pragma once

#include <string>

namespace settings {

inline constexpr wchar_t kSettingsFileName[] = L"ZuvazododoVu.ini";
inline constexpr wchar_t kSection[] = L"Autoupdate";

// Read while the main window is built.
struct StartupSettings {
  int version = 0;
  std::wstring server;
  std::wstring versionFile;
  std::wstring jsonFile;
  std::wstring indexLink;
  std::wstring forumLink;
  std::wstring registerLink;
  std::wstring gameFile;
  // The player's speed cap in KiB/s (key MaxSpeedKB); 0, also for a missing,
  // negative or unreadable value, for none.
  int maxSpeedKB = 0;
};

// Read again at the end of every game update run that reaches its end.
struct FinishSettings {
  int version = 0;
  std::wstring indexLink;
  std::wstring forumLink;
  std::wstring registerLink;
  std::wstring gameFile;
  std::wstring nameGame;
  std::wstring nameAutoupdate;
};

// The defaults of each reading; the host of the server folder is a
// build-time deployment value.
StartupSettings StartupDefaults();
FinishSettings FinishDefaults();

// The server folder the updater replaces itself from (with its trailing
// slash). Fixed in the program, never read from a settings file.
std::wstring SelfUpdateFolderUrl();

// The executable's folder may hold only ASCII letters and digits and
// "-", ".", "/", ":", "\" and "_"; the game breaks on anything else.
bool IsValidInstallPath(const std::wstring& folder);

// An INI integer as the settings reader takes it: optional blanks and sign,
// decimal digits, or hex after "$" or "0x". Anything else (or overflow) gives
// `fallback`.
int ParseIniInteger(const std::wstring& text, int fallback);

}  // namespace settings
