#include "settings/updater_settings.h"

#include <cstdint>

#ifndef VINDORAN_UPDATE_HOST
#error "VINDORAN_UPDATE_HOST must be set by the build"
#endif

namespace settings {
namespace {
#define VD_WIDEN2(x) L##x
#define VD_WIDEN(x) VD_WIDEN2(x)
constexpr wchar_t kUpdateHost[] = VD_WIDEN(VINDORAN_UPDATE_HOST);
}  // namespace

StartupSettings StartupDefaults() {
  StartupSettings s;
  s.version = 1;
  s.server = std::wstring(kUpdateHost) + L"/KeVindoran/autoupdateKEVD/";
  s.versionFile = L"version.xml";
  s.jsonFile = L"downloadconfig.json";
  s.indexLink = L"https://vindoran.vn/";
  s.forumLink = L"https://www.facebook.com/vindoran.vn";
  s.registerLink = L"https://id.vindoran.vn/dang-ky";
  s.gameFile = L"Game.exe";
  return s;
}

FinishSettings FinishDefaults() {
  FinishSettings s;
  s.version = 0;
  s.gameFile = L"Game.exe";
  s.nameGame = L"Game Velmira";
  s.nameAutoupdate = L"Update Velmira";
  return s;
}

std::wstring SelfUpdateFolderUrl() {
  return std::wstring(kUpdateHost) + L"/KeVindoran/UpdateSelf_KEVD/";
}

bool IsValidInstallPath(const std::wstring& folder) {
  for (wchar_t c : folder) {
    bool ok = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
              c == L'-' || c == L'.' || c == L'/' || c == L':' || c == L'\\' || c == L'_';
    if (!ok) return false;
  }
  return true;
}

int ParseIniInteger(const std::wstring& text, int fallback) {
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  unsigned base = 10;
  if (i < text.size() && text[i] == L'$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == L'0' &&
             (text[i + 1] == L'x' || text[i + 1] == L'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return fallback;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    wchar_t c = text[i];
    unsigned digit;
    if (c >= L'0' && c <= L'9')
      digit = c - L'0';
    else if (base == 16 && c >= L'a' && c <= L'f')
      digit = c - L'a' + 10;
    else if (base == 16 && c >= L'A' && c <= L'F')
      digit = c - L'A' + 10;
    else
      return fallback;
    value = value * base + digit;
    // Hex may spell the full 32-bit pattern; decimal must fit a signed int.
    if (value > (base == 16 ? int64_t{0xFFFFFFFF} : int64_t{0x80000000})) return fallback;
  }
  if (base == 16) {
    uint32_t bits = static_cast<uint32_t>(value);
    return static_cast<int>(negative ? 0u - bits : bits);
  }
  if (negative) return static_cast<int>(-value);
  return value > INT32_MAX ? fallback : static_cast<int>(value);
}

}  // namespace settings
