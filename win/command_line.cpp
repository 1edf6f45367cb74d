#include "win/command_line.h"

namespace win {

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

}  // namespace win
