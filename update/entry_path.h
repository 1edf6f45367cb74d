// Where a manifest entry lives on disk. Pure: no Windows headers, so the rules
// that keep a hostile manifest inside the install folder are tested and fuzzed
// directly.
#pragma once

#include <string>

#include "update/manifest_entry.h"

namespace update {

// The absolute path of the entry's file: baseDir + path (slashes turned into
// backslashes) + name, or baseDir + "\" + name when path is "/" or empty.
//
// Empty when the entry is refused. The manifest comes from the server, and
// Windows reads some names as something else than a file below baseDir, so
// these are never trusted, in any segment of path + name:
//  - an empty name, a path that does not start with a separator, or one that
//    starts with two (UNC and device forms: "\\host\share", "//host",
//    "\\?\", "\\.\"); a doubled separator further in reads as one;
//  - a control character (U+0000-U+001F, U+007F-U+009F), however the
//    manifest wrote it: a NUL would cut the path short at the first Win32 call;
//  - a ":" (drive or stream);
//  - a segment ending in "." or " ", which Windows drops: "a.cfg." would write
//    "a.cfg", and ".." or ". ." would walk up;
//  - a device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-COM9, LPT1-LPT9,
//    the digits also as superscript 1-3) in any letter case, alone or before an
//    extension, with or without blanks before the first dot ("nul .txt").
// Nor is a "#" or "?" in the name: the name goes into the file's URL as it
// is, where they end the path, so another file ("a#1.pak" fetches "a") would
// be written under this name.
std::wstring EntryLocalPath(const ManifestEntry& entry, const std::wstring& baseDir);

}  // namespace update
