// Where a manifest entry lives on disk, and whether its file is outdated.
#pragma once

#include <string>

#include "update/manifest_entry.h"

namespace net {

// The absolute path of the entry's file: baseDir + path (slashes turned into
// backslashes) + name, or baseDir + "\" + name when path is "/" or empty.
// Empty when the entry would land outside baseDir: the manifest comes from
// the server, so a ".." segment, a ":" (drive or stream), a path that does
// not start with a separator, or an empty name is never trusted.
std::wstring EntryLocalPath(const ManifestEntry& entry, const std::wstring& baseDir);

// True when the entry's file must be downloaded. preferMd5: compare digests
// wherever the entry has one (the re-update run). Never true for an entry
// whose local path is refused.
bool NeedsUpdate(const ManifestEntry& entry, const std::wstring& baseDir, bool preferMd5);

}  // namespace net
