#include "app/entry_rules.h"

#include <windows.h>

#include "app/names.h"

namespace app {

bool HasRestartDelay(const std::wstring& arguments) {
  return arguments.find(kRestartDelaySwitch) != std::wstring::npos;
}

bool IsLauncherName(const std::wstring& fileName) {
  return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, fileName.c_str(),
                          static_cast<int>(fileName.size()), kLauncherName, -1) == CSTR_EQUAL;
}

std::wstring ArgumentsOf(const std::wstring& commandLine) {
  // Same rule as the C runtime: a quoted program name ends at the closing
  // quote, an unquoted one at the first blank.
  size_t i = 0;
  if (!commandLine.empty() && commandLine[0] == L'"') {
    size_t close = commandLine.find(L'"', 1);
    i = close == std::wstring::npos ? commandLine.size() : close + 1;
  } else {
    while (i < commandLine.size() && commandLine[i] != L' ' && commandLine[i] != L'\t') ++i;
  }
  while (i < commandLine.size() && (commandLine[i] == L' ' || commandLine[i] == L'\t')) ++i;
  return commandLine.substr(i);
}

}  // namespace app
