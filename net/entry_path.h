// Where a manifest entry lives on disk. Pure: no Windows headers, so the rules
// that keep a hostile manifest inside the install folder are tested and fuzzed
// directly.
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

}  // namespace net
