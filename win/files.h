// Small file-system helpers over Win32.
#pragma once

#include <string>

namespace win {

std::wstring CurrentDirectory();
// Full path of the running executable (MAX_PATH buffer, as the entry needs).
std::wstring ExecutablePath();
// Folder part of a path, with its trailing backslash.
std::wstring FolderOf(const std::wstring& path);
// File-name part of a path.
std::wstring FileNameOf(const std::wstring& path);
bool FileExists(const std::wstring& path);

}  // namespace win
