#include "game/game_launch.h"

#include <windows.h>

#include <shellapi.h>

#include "game/game_client.h"
#include "win/files.h"
#include "win/handles.h"

namespace game {

std::wstring CompatibilityValueName(const std::wstring& folder) {
  return win::JoinPath(folder, kGameProcessName);
}

void SetGameCompatibilityLayer() {
  win::RegKey key;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER,
                        L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers",
                        0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS)
    return;
  static constexpr wchar_t kLayer[] = L"~ 16BITCOLOR";
  ::RegSetValueExW(key.get(), CompatibilityValueName(win::CurrentDirectory()).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(kLayer), sizeof kLayer);
}

bool OpenGameFile(const std::wstring& gameFile) {
  if (!win::IsBareFileName(gameFile)) return false;
  // The full path: a bare name would also be looked for along the search path.
  const std::wstring program = win::JoinPath(win::CurrentDirectory(), gameFile);
  return reinterpret_cast<INT_PTR>(
             ::ShellExecuteW(nullptr, L"open", program.c_str(), L"", L"", SW_SHOWNORMAL)) > 32;
}

std::wstring CannotStartText(const std::wstring& gameFile) {
  return L"Không gọi được tệp tin " + gameFile +
         L" hãy tắt các chương trình diệt virut và thử cập nhật lại!";
}

}  // namespace game
