// Decisions of the process entry, kept apart from the calls that act on them.
#pragma once

#include <string>

namespace app {

// The restart switch counts anywhere in the argument text, in exactly this case.
bool HasRestartDelay(const std::wstring& arguments);

// The launcher role belongs to the launcher's file name in any letter case
// (compared by the user's default locale); every other name is a working copy.
bool IsLauncherName(const std::wstring& fileName);

}  // namespace app
