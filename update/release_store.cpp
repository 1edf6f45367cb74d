#include "update/release_store.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "win/files.h"
#include "win/handles.h"

namespace update {
namespace {

// How earlier updaters named a folder's value, and the name when the folder
// has no identity to be had.
std::wstring FoldedPath(const std::wstring& installFolder) {
  std::wstring name = installFolder;
  // One value per folder however its letters were cased when it was reached.
  if (!name.empty()) ::CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
  while (name.size() > 3 && name.back() == L'\\') name.pop_back();
  return name;
}

std::optional<uint64_t> ReadNumber(HKEY key, const std::wstring& name) {
  uint64_t number = 0;
  DWORD type = 0;
  DWORD size = sizeof number;
  if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&number),
                         &size) != ERROR_SUCCESS ||
      type != REG_QWORD || size != sizeof number)
    return std::nullopt;
  return number;
}

bool WriteNumber(HKEY key, const std::wstring& name, uint64_t number) {
  return ::RegSetValueExW(key, name.c_str(), 0, REG_QWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number) == ERROR_SUCCESS;
}

// Moves every value named after a path (an identity holds no backslash) to
// the identity of the folder it names, keeping the higher number; a path
// that leads to no folder now keeps its value for a later start.
void CarryOverPathEntries(HKEY key) {
  std::vector<std::pair<std::wstring, uint64_t>> found;
  std::wstring name(16384, L'\0');  // the longest value name the registry allows, and its end
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(name.size());
    if (::RegEnumValueW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    const std::wstring text = name.substr(0, length);
    if (text.find(L'\\') == std::wstring::npos) continue;
    if (const std::optional<uint64_t> number = ReadNumber(key, text))
      found.emplace_back(text, *number);
  }
  for (const auto& [path, number] : found) {
    const std::wstring identity = win::IdentityOf(path);
    if (identity.empty()) continue;
    const uint64_t highest = std::max(number, ReadNumber(key, identity).value_or(0));
    if (WriteNumber(key, identity, highest)) ::RegDeleteValueW(key, path.c_str());
  }
}

}  // namespace

const wchar_t kReleasesKey[] = L"SOFTWARE\\AutoupdateVindoran\\Releases";

std::wstring ReleaseValueName(const std::wstring& installFolder) {
  const std::wstring identity = win::IdentityOf(installFolder);
  return identity.empty() ? FoldedPath(installFolder) : identity;
}

std::optional<uint64_t> HighestRelease(const std::wstring& installFolder) {
  win::RegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kReleasesKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                      key.put()) == ERROR_SUCCESS)
    CarryOverPathEntries(key.get());
  else if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kReleasesKey, 0, KEY_QUERY_VALUE, key.put()) !=
           ERROR_SUCCESS)
    return std::nullopt;
  return ReadNumber(key.get(), ReleaseValueName(installFolder));
}

bool StoreRelease(const std::wstring& installFolder, uint64_t number) {
  win::RegKey key;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kReleasesKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
    return false;
  return WriteNumber(key.get(), ReleaseValueName(installFolder), number);
}

}  // namespace update
