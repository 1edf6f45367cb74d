// The updater's shortcut on the current user's desktop.
#pragma once

#include <string>

namespace settings {

// Writes desktop\<linkFileName> pointing at `targetPath`, working folder the
// target's folder, with `description`. Every failure is silent, and a name
// that is not a bare file name (win::IsBareFileName: it comes from a settings
// file the update server provides) writes nothing. UI thread.
void CreateDesktopShortcut(const std::wstring& linkFileName, const std::wstring& targetPath,
                           const std::wstring& description);

}  // namespace settings
