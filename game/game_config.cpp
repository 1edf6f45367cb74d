#include "game/game_config.h"

#include <windows.h>

#include <shlobj.h>

#include <exception>
#include <memory>

#include "client/http_client.h"
#include "settings/ini_file.h"
#include "settings/updater_settings.h"
#include "win/files.h"

namespace game {
namespace {

constexpr wchar_t kServer[] = L"Server";
constexpr wchar_t kClient[] = L"Client";
constexpr DWORD kFetchTimeoutMs = 15000;
// A client's settings file is a few KiB; the whole fetch, connect included,
// has a bound, so a server that sends a byte now and then cannot hold the
// dialog either.
constexpr size_t kFetchLimit = 1u << 20;
constexpr DWORD kFetchTotalMs = 30000;

// One attempt: the dialog is only being built, and a failure leaves the
// defaults. The usual time-outs, so a server that never answers cannot
// freeze the window for good.
void FetchDefaultCopy(const std::wstring& path, const AcceptDefaultCopy& accept) {
  try {
    std::unique_ptr<net::HttpClient> client = net::MakeHttpClient();
    client->SetConnectTimeout(kFetchTimeoutMs);
    client->SetReadTimeout(kFetchTimeoutMs);
    client->SetDeadline(::GetTickCount64() + kFetchTotalMs);
    client->SetRevalidate(true);  // the publisher may change it under the same URL
    net::StringSink body(kFetchLimit);
    client->Get(DefaultGameConfigUrl(), body);
    if (!accept || accept(body.bytes)) win::WriteWholeFile(path, body.bytes);
  } catch (const std::exception&) {
    // Not obtainable: the dialog opens on the defaults and a save creates the file.
  }
}

}  // namespace

std::wstring GameConfigPath() { return win::CurrentDirectory() + L"\\" + kConfigFileName; }

std::wstring DefaultGameConfigUrl() { return settings::SelfUpdateFolderUrl() + kConfigFileName; }

std::optional<GameConfig> LoadGameConfigFile(const AcceptDefaultCopy& accept) {
  const std::wstring path = GameConfigPath();
  if (!win::FileExists(path)) FetchDefaultCopy(path, accept);
  if (!win::FileExists(path)) return std::nullopt;

  const settings::IniFile ini(path);
  const GameConfig defaults;
  GameConfig read;
  read.gameServPort = ini.ReadInteger(kServer, L"GameServPort", defaults.gameServPort);
  read.fullScreen = ini.ReadInteger(kClient, L"FullScreen", defaults.fullScreen);
  read.paintFps = ini.ReadInteger(kClient, L"PaintFps", defaults.paintFps);
  read.uiMode = ini.ReadString(kClient, L"UiMode", defaults.uiMode);
  read.uiVersion = ini.ReadInteger(kClient, L"UiVersion", defaults.uiVersion);
  read.represent = ini.ReadInteger(kClient, L"Represent", defaults.represent);
  read.dynamicLight = ini.ReadInteger(kClient, L"DynamicLight", defaults.dynamicLight);
  read.capPath = ini.ReadString(kClient, L"CapPath", defaults.capPath);
  read.autoCamera = ini.ReadInteger(kClient, L"AutoCamera", defaults.autoCamera);
  return read;
}

void SaveGameConfigFile(const GameConfig& values) {
  const std::wstring path = GameConfigPath();
  // The folder is normally the current directory; a write into a missing
  // one would fail for no good reason.
  if (!win::FileExists(path)) {
    std::wstring folder = win::FolderOf(path);
    if (folder.size() > 3) folder.pop_back();  // "C:\" keeps its separator
    ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  }

  // A fault midway leaves the file as it was, never half written.
  settings::IniFile(path).Rewrite(
      [&values](const settings::IniFile& copy) { WriteGameConfigKeys(copy, values); });
}

void WriteGameConfigKeys(const settings::IniFile& ini, const GameConfig& values) {
  ini.WriteInteger(kServer, L"GameServPort", values.gameServPort);
  ini.WriteInteger(kClient, L"FullScreen", values.fullScreen);
  ini.WriteInteger(kClient, L"PaintFps", values.paintFps);
  ini.WriteString(kClient, L"UiMode", values.uiMode);
  ini.WriteInteger(kClient, L"UiVersion", values.uiVersion);
  ini.WriteInteger(kClient, L"Represent", values.represent);
  ini.WriteInteger(kClient, L"DynamicLight", values.dynamicLight);
  ini.WriteString(kClient, L"CapPath", values.capPath);
  ini.WriteString(kClient, L"AutoCamera", std::to_wstring(values.autoCamera));
}

}  // namespace game
