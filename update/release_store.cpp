/*
 * Keeps one number per install folder under a machine-wide registry key. Reader and writer build
 * the value name with the same function, so both reach the same value. StoreRelease overwrites
 * without comparing; its caller first checks that the number is higher.
 */
#include "update/release_store.h"

#include <windows.h>

#include "win/handles.h"

namespace update {

const wchar_t kReleasesKey[] = L"SOFTWARE\\AutoupdateVindoran\\Releases";

// Trailing backslashes are cut too, so "C:\Game\" and "c:\game" share a value; stopping at three
// characters keeps the one in "c:\".
std::wstring ReleaseValueName(const std::wstring& installFolder) {
  std::wstring name = installFolder;
  // One value per folder however its letters were cased when it was reached.
  if (!name.empty()) ::CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
  while (name.size() > 3 && name.back() == L'\\') name.pop_back();
  return name;
}

std::optional<uint64_t> HighestRelease(const std::wstring& installFolder) {
  win::RegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kReleasesKey, 0, KEY_QUERY_VALUE, key.put()) !=
      ERROR_SUCCESS)
    return std::nullopt;
  uint64_t number = 0;
  DWORD type = 0;
  // Goes in as the room in `number` and comes back as the size of the stored data.
  DWORD size = sizeof number;
  if (::RegQueryValueExW(key.get(), ReleaseValueName(installFolder).c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(&number), &size) != ERROR_SUCCESS ||
      type != REG_QWORD || size != sizeof number)
    return std::nullopt;
  return number;
}

bool StoreRelease(const std::wstring& installFolder, uint64_t number) {
  win::RegKey key;
  // Opens the key when it exists and creates it otherwise, so the first store needs no setup.
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kReleasesKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
    return false;
  return ::RegSetValueExW(key.get(), ReleaseValueName(installFolder).c_str(), 0, REG_QWORD,
                          reinterpret_cast<const BYTE*>(&number), sizeof number) == ERROR_SUCCESS;
}

}  // namespace update
