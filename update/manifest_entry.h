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
  // Optional: the block index beside the file (a name in `link`'s folder),
  // its size and SHA-256; without them the file is fetched whole.
  std::wstring blockIndex;
  int64_t blockIndexSize = 0;
  std::wstring blockIndexSha256;
  bool needsUpdate = false;
};
