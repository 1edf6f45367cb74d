// File probes that never raise: a size, a digest.
#pragma once

#include <cstdint>
#include <string>

namespace net {

// Size in bytes, or -1 when the file cannot be opened (one retry after
// 100 ms) or its size cannot be read. Opens with full sharing, so it works
// while another program holds the file.
int64_t FileSizeOf(const std::wstring& path);

// MD5 of the file as 32 lowercase hex digits, or empty when the file cannot
// be opened (read sharing only) or hashed. A failed read ends the digest
// like the end of the file. Streams through one 1 MiB buffer.
std::wstring FileMd5Hex(const std::wstring& path);

}  // namespace net
