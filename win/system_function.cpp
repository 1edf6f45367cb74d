/*
 * Gives LoadLibraryW a full path, so no search order picks the file.
 */
#include "win/system_function.h"

#include <string>

namespace win {

HMODULE LoadSystemLibrary(const wchar_t* file) {
  wchar_t system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  // For a short buffer the call returns the size needed.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return ::LoadLibraryW((std::wstring(system, length) + L"\\" + file).c_str());
}

}  // namespace win
