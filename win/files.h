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
// True for a name that can only mean a file in the folder it is joined to:
// not empty, no path separator, no drive or stream ":", not "." or "..".
bool IsBareFileName(const std::wstring& name);
bool FileExists(const std::wstring& path);
// True when `path` names a directory, following links to their target.
bool DirectoryExists(const std::wstring& path);
// The bytes free for this user (quotas counted) on the volume that holds the
// folder `folder`; -1 when the system cannot tell.
int64_t FreeBytesOf(const std::wstring& folder);
// What stays the same however a file or folder is reached (letter case, a
// short name, another drive letter, a link on the way): its volume's serial
// number and its file index, as hex text "vvvvvvvv-iiiiiiiiiiiiiiii". Empty
// when it cannot be opened.
std::wstring IdentityOf(const std::wstring& path);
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
// True when `path` is a link (a junction, a symbolic link, any reparse
// point), which may lead anywhere: the updater runs elevated, so what a local
// user planted must never make it write or delete there.
bool IsLink(const std::wstring& path);
// The first link (IsLink) among the folders below `base` on the way to
// `path` and `path` itself; empty when there is none. What stands above
// `base`, the install folder, is the player's choice; so is everything when
// `path` is not inside `base`, for which only `path` itself is looked at.
// Nothing below a level that does not exist is looked at: it cannot exist.
std::wstring LinkOnPath(const std::wstring& base, const std::wstring& path);
// Creates the folder `path` (its parent must exist) with an access list of
// its own that lets only administrators and SYSTEM in, whatever the folder
// above lets others do; true also when a folder stands there already. False
// (GetLastError tells why) when it could not.
bool CreateAdminOnlyFolder(const std::wstring& path);
// Deletes a folder with everything in it. Goes on past what cannot be
// deleted, so only that is left; false when anything is left. A link inside
// is removed as a link: what it points to is never touched.
bool DeleteTree(const std::wstring& dir);

}  // namespace win
