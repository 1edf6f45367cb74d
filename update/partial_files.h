// Where the partial files of interrupted block transfers wait for the next
// attempt: one folder in the install folder, one file (and its index) per
// game file, named after the game file's place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transfer/download.h"
#include "update/manifest_entry.h"

namespace update {

inline constexpr wchar_t kPartialFolderName[] = L"AutoupdateVindoran.partial";

// The block source of an entry that names a usable block index, for the file
// at `localPath`; none for any other entry, which is then fetched whole.
std::optional<net::BlockSource> BlockSourceOf(const ManifestEntry& entry,
                                              const std::wstring& localPath,
                                              const std::wstring& baseDir);

// What the run will fetch for `entry` at most, as far as it can tell without
// reading the files: its size, less what an earlier interrupted transfer
// already put in place.
int64_t SizeToFetch(const ManifestEntry& entry, const std::wstring& localPath,
                    const std::wstring& baseDir);

// Removes every partial file (and index) that is not of one of `keep`
// (local paths), and the folder once it is empty. A folder that is a link
// (win::LinkOnPath) is left as it is, and `display` shows why; a link in it
// is never deleted.
void RemovePartialsExcept(const std::wstring& baseDir, const std::vector<std::wstring>& keep,
                          net::DownloadDisplay& display);

}  // namespace update
