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

}  // namespace update
