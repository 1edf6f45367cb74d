// Small file-system helpers over Win32.
#pragma once

#include <cstdint>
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
// The bytes free for this user (quotas counted) on the volume that holds the
// folder `folder`; -1 when the system cannot tell.
int64_t FreeBytesOf(const std::wstring& folder);
// Takes the read-only flag off the file at `path`, keeping its other
// attributes; a folder or a missing file is left alone.
void ClearReadOnly(const std::wstring& path);
// Where a new version of `target` is made before it takes its place:
// beside it, so that the move stays on one volume.
std::wstring TemporaryFor(const std::wstring& target);
// Creates or replaces the file with exactly `bytes`, made at
// TemporaryFor(path) and then moved into place by ReplaceWithTemporary;
// throws win::Error, leaving the file as it was.
void WriteWholeFile(const std::wstring& path, const std::string& bytes);
// Lets `temporary`, a finished new version of `target`, take its place: puts
// it on the disk and then moves it over `target` in one step, so that
// `target` is never found half written. False (GetLastError tells why)
// deletes `temporary` and leaves `target` as it was.
bool ReplaceWithTemporary(const std::wstring& temporary, const std::wstring& target);
// Copies `source` to TemporaryFor(target) and lets the copy replace `target`
// as above, never leaving `target` read-only because `source` was. False
// (GetLastError tells why) leaves `target` as it was.
bool ReplaceWithCopy(const std::wstring& source, const std::wstring& target);
// Deletes a folder with everything in it. Goes on past what cannot be
// deleted, so only that is left; false when anything is left. A link inside
// is removed as a link: what it points to is never touched.
bool DeleteTree(const std::wstring& dir);

}  // namespace win
