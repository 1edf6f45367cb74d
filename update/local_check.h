// Whether a manifest entry's file is outdated, by its place on disk
// (update/entry_path.h).
#pragma once

#include <string>

#include "update/entry_path.h"
#include "update/manifest_entry.h"

namespace update {

// True when the entry's file must be downloaded. preferMd5: compare digests
// wherever the entry has one (the re-update run). Never true for an entry
// whose local path is refused.
bool NeedsUpdate(const ManifestEntry& entry, const std::wstring& baseDir, bool preferMd5);

// The MD5 (lowercase hex) that a download of the entry must land with: its
// `md5` when it is compared by MD5 (`checkType` "md5") and names 32 hex
// digits; empty otherwise, and a file compared by size lands as it comes.
std::wstring Md5ToLand(const ManifestEntry& entry);

// Shown when a download still differs from that MD5 after a second try.
std::wstring WrongDigestText(const std::wstring& name);

}  // namespace update
