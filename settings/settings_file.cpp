#include "settings/settings_file.h"

#include <windows.h>

// Debian's header keeps its template bodies behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <string>

#include "settings/ini_file.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/strings.h"

namespace settings {
namespace {

// The whole file as bytes; empty when it cannot be opened. The path goes
// through the system code page, like every narrow file name.
std::string ReadRawBytes(const std::wstring& path) {
  std::string ansiPath = win::WideToAnsi(path);
  win::FileHandle file(::CreateFileA(ansiPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  std::string bytes;
  char chunk[16384];
  DWORD n = 0;
  while (::ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr) && n > 0) bytes.append(chunk, n);
  return bytes;
}

std::wstring ReadUtf8Value(const CSimpleIniA& ini, const char* key, const wchar_t* fallback) {
  std::string fallbackUtf8 = win::WideToUtf8(fallback);
  return win::Utf8ToWide(ini.GetValue("Autoupdate", key, fallbackUtf8.c_str()));
}

}  // namespace

std::wstring SettingsFilePath() { return win::CurrentDirectory() + L"\\" + kSettingsFileName; }

SettingsFileState CheckSettingsFile(const std::wstring& path) {
  if (!win::FileExists(path)) return SettingsFileState::kMissing;
  if (IniFile(path).SectionNames().empty()) return SettingsFileState::kNoSection;
  return SettingsFileState::kOk;
}

StartupSettings ReadStartupSettings(const std::wstring& path) {
  const StartupSettings d = StartupDefaults();
  IniFile ini(path);
  StartupSettings s;
  s.version = ini.ReadInteger(kSection, L"Version", d.version);
  s.server = ini.ReadString(kSection, L"Server", d.server);
  s.versionFile = ini.ReadString(kSection, L"VersionFile", d.versionFile);
  s.jsonFile = ini.ReadString(kSection, L"JsonFile", d.jsonFile);
  s.indexLink = ini.ReadString(kSection, L"IndexLink", d.indexLink);
  s.forumLink = ini.ReadString(kSection, L"ForumLink", d.forumLink);
  s.registerLink = ini.ReadString(kSection, L"RegisterLink", d.registerLink);
  s.gameFile = ini.ReadString(kSection, L"GameFile", d.gameFile);
  s.maxSpeedKB = std::max(0, ini.ReadInteger(kSection, L"MaxSpeedKB", 0));
  return s;
}

FinishSettings ReadFinishSettings(const std::wstring& path) {
  const FinishSettings d = FinishDefaults();
  FinishSettings s;
  {
    IniFile ini(path);
    s.version = ini.ReadInteger(kSection, L"Version", d.version);
    s.indexLink = ini.ReadString(kSection, L"IndexLink", d.indexLink);
    s.forumLink = ini.ReadString(kSection, L"ForumLink", d.forumLink);
    s.registerLink = ini.ReadString(kSection, L"RegisterLink", d.registerLink);
    s.gameFile = ini.ReadString(kSection, L"GameFile", d.gameFile);
  }
  CSimpleIniA names(/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false);
  std::string bytes = ReadRawBytes(path);
  if (!bytes.empty()) names.LoadData(bytes.data(), bytes.size());
  s.nameGame = ReadUtf8Value(names, "NameGame", d.nameGame.c_str());
  s.nameAutoupdate = ReadUtf8Value(names, "NameAutoupdate", d.nameAutoupdate.c_str());
  return s;
}

}  // namespace settings
