// One file of the update manifest.
#pragma once

#include <cstdint>
#include <string>

struct ManifestEntry {
  std::wstring name;       // file name
  std::wstring link;       // URL of the folder the file is downloaded from
  std::wstring checkType;  // "md5", "fileSize" or anything else (exact case)
  int64_t fileSize = 0;
  std::wstring md5;
  std::wstring sha256;  // optional; checked in signed mode only
  std::wstring path;    // "/"-separated folder below the install folder
  bool needsUpdate = false;
};
