// Small file-system helpers over Win32.
#pragma once

#include <string>

namespace win {

std::wstring CurrentDirectory();
// Full path of the running executable (MAX_PATH buffer, as the entry needs).
std::wstring ExecutablePath();
// Folder part of a path, with its trailing backslash.
std::wstring FolderOf(const std::wstring& path);
// `folder` and `name` with one separator between them, none added when the
// folder already ends in one (a drive root).
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// File-name part of a path.
std::wstring FileNameOf(const std::wstring& path);
bool FileExists(const std::wstring& path);
// True when `path` names a directory, following links to their target.
bool DirectoryExists(const std::wstring& path);
// Takes the read-only flag off the file at `path`, keeping its other
// attributes; a folder or a missing file is left alone.
void ClearReadOnly(const std::wstring& path);
// Creates or replaces the file with exactly `bytes`; throws win::Error.
void WriteWholeFile(const std::wstring& path, const std::string& bytes);
// Copies `source` to `target` + ".tmp", puts the copy on the disk and then
// lets it replace `target` in one step, so that `target` is never found
// half written, nor left read-only by a read-only `source`. False
// (GetLastError tells why) leaves `target` as it was.
bool ReplaceWithCopy(const std::wstring& source, const std::wstring& target);
// Deletes a folder with everything in it. Goes on past what cannot be
// deleted, so only that is left; false when anything is left. A link inside
// is removed as a link: what it points to is never touched.
bool DeleteTree(const std::wstring& dir);

}  // namespace win
