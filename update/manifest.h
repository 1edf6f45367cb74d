// The update manifest ("downloadconfig.json") read into entries. Pure: no
// Win32 and no message boxes; the caller shows the message it returns.
#pragma once

#include <string>
#include <vector>

#include "update/manifest_entry.h"

namespace update {

enum class ManifestFault {
  kNone,
  kEmptyText,      // rejected without a message of its own
  kInvalidJson,    // not JSON, or JSON whose top-level value is not an object
  kNoFileSection,  // "file2Update" missing or not an object
  kReadFailed,     // an error raised while reading (out of memory)
};

struct ManifestParse {
  ManifestFault fault = ManifestFault::kNone;
  // The exact text to show; empty when there is nothing to show.
  std::wstring message;
  // One entry per object member of "file2Update", in document order. After
  // kReadFailed it holds what was read before the error; callers drop it on
  // any fault.
  std::vector<ManifestEntry> entries;

  bool ok() const { return fault == ManifestFault::kNone; }
};

// Reads `text` (the body as fetched). Keys match case-sensitively and the
// first of duplicate keys counts; every value is read through its text
// (numbers as written, true/false/null by name, objects and arrays empty);
// "fileSize" is that text as a signed decimal 64-bit integer, else 0.
// One leading U+FEFF is skipped. Never throws.
ManifestParse ParseManifest(const std::wstring& text);

// An entry's name as a message shows it: control characters (U+0000-U+001F,
// U+007F-U+009F), which a message box would cut the text at or hide, as the
// "\uXXXX" escapes a manifest writes them with.
std::wstring ShownName(const std::wstring& name);

}  // namespace update
