// Digests of bytes as the test server publishes them: lowercase hex.
#pragma once

#include <string>

namespace testfiles {

// 32 hex digits, through the CryptoAPI.
std::string Md5Hex(const std::string& bytes);
// 64 hex digits, through CNG.
std::string Sha256Hex(const std::string& bytes);

}  // namespace testfiles
