// The shell's browse-for-folder box of another process.
#pragma once

#include <windows.h>

#include <string>

namespace uidriver {

// Selects `folder` in the box's tree, as clicking its item would, through
// the box's own selection message (its text goes through memory of the
// target process). Returns the text of the tree item now selected, empty
// when the box did not take the folder. OK or Cancel are then answered as
// with any dialog.
std::wstring SelectBrowsedFolder(HWND browseDialog, const std::wstring& folder);

}  // namespace uidriver
