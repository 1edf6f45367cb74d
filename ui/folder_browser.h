// The shell's browse-for-folder box. UI thread with COM initialised.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace ui {

// File-system folders only, rooted at the desktop, nothing preselected, no
// new-folder button. The chosen folder's full path, or nothing when the user
// cancels.
std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& instruction);

}  // namespace ui
