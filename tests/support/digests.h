// Digests of bytes as the test server publishes them: lowercase hex.
#pragma once

#include <cstdint>
#include <string>

namespace testfiles {

// 32 hex digits, through the CryptoAPI.
std::string Md5Hex(const std::string& bytes);
// 64 hex digits, through CNG.
std::string Sha256Hex(const std::string& bytes);
// The block index the publisher writes beside `content`, with the block
// size it would choose (or `blockSize`).
std::string BlockIndexFile(const std::string& content, uint32_t blockSize = 0);

}  // namespace testfiles
