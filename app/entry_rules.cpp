/*
 * Answers two yes-or-no questions from the strings handed in, keeping no state between calls.
 */
#include "app/entry_rules.h"

#include <windows.h>

#include "update/names.h"

namespace app {

bool HasRestartDelay(const std::wstring& arguments) {
  return arguments.find(update::kRestartDelaySwitch) != std::wstring::npos;
}

bool IsLauncherName(const std::wstring& fileName) {
  // CompareStringW returns 0 on failure, which is not CSTR_EQUAL, so a failed comparison counts as
  // another name.
  return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, fileName.c_str(),
                          static_cast<int>(fileName.size()), update::kLauncherName,
                          -1) == CSTR_EQUAL;
}

}  // namespace app
