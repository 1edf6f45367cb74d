// Which folders a download makes for its target folder. Pure: no Windows
// headers, so every form of path Windows takes is tested directly.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace net {

// The folders to create for `dir`, from the first one that can be created
// down to `dir` itself, each given as its length: the folder is that leading
// part of `dir`, ending before a separator ("\" or "/") or at the end. (A
// hostile path may have tens of thousands of levels: the lengths cost little
// where the texts would not.) What a path stands on is never in the list: a
// drive ("C:", "C:\"), a share ("\\server\share\"), and the same in the long
// and device forms ("\\?\C:\", "\\?\UNC\server\share\", "\\.\C:\"). A
// relative or rooted path ("data\maps", "\Game") starts at its first folder.
// Empty parts (doubled separators) are skipped.
std::vector<size_t> FolderLevels(const std::wstring& dir);

}  // namespace net
