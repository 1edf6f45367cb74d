// Whether the files a game update run will bring fit on the install volume,
// read from the disk as it is before the downloads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "update/manifest_entry.h"

namespace update {

// The message for the player when `downloads`, brought into `baseDir` one
// after another by their manifest sizes, need more room than the volume has
// free; nothing when they fit, or when the system cannot tell what is free.
std::optional<std::wstring> NoRoomFor(const std::vector<ManifestEntry>& downloads,
                                      const std::wstring& baseDir);

}  // namespace update
