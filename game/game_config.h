// The game client's own settings file, "config.ini" in the install folder.
// The updater reads nine keys of it and writes them back one by one through
// the private-profile functions; every other line is the game's and is left
// alone. UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace settings {
class IniFile;
}

namespace game {

inline constexpr wchar_t kConfigFileName[] = L"config.ini";

// The nine keys, each holding the game's default until read.
struct GameConfig {
  int gameServPort = 56722;  // [Server]
  int fullScreen = 0;        // [Client] from here on
  int paintFps = 60;
  std::wstring uiMode = L"a";
  int uiVersion = 4;
  int represent = 2;
  int dynamicLight = 0;
  std::wstring capPath;
  int autoCamera = 1;
};

// The current directory followed by "\config.ini".
std::wstring GameConfigPath();

// Where a missing file's default copy is fetched from: "config.ini" of the
// self-update folder.
std::wstring DefaultGameConfigUrl();

// Looks at a fetched default copy before it is written; false refuses it
// (showing its own message, if any).
using AcceptDefaultCopy = std::function<bool(std::string_view bytes)>;

// Reads the file; when it is missing, first fetches the default copy once
// (every failure ignored) and writes it if `accept` takes it. Nothing when
// there is still no file: then the defaults stand and the caller preselects
// nothing.
std::optional<GameConfig> LoadGameConfigFile(const AcceptDefaultCopy& accept = nullptr);

// Writes the nine keys in their order, all or none: the file is replaced in
// one step by a copy that has them. Throws win::Error naming the file at the
// first write the system refuses; the file then stays as it was.
void SaveGameConfigFile(const GameConfig& values);

// The nine writes in their order, straight to `ini`.
void WriteGameConfigKeys(const settings::IniFile& ini, const GameConfig& values);

}  // namespace game
