// An ECDSA signature (r then s, 32 bytes each) in the strict DER form that
// openssl writes and the updater reads. Header only and free of Windows
// headers: the native fuzz build uses it too.
#pragma once

#include <cstdint>
#include <string>

namespace testfiles {

// One INTEGER: no leading zeros, one 00 before a high bit.
inline std::string DerInteger(const std::uint8_t* value32) {
  size_t skip = 0;
  while (skip < 31 && value32[skip] == 0) ++skip;
  std::string bytes(reinterpret_cast<const char*>(value32 + skip), 32 - skip);
  if (static_cast<std::uint8_t>(bytes[0]) & 0x80) bytes.insert(bytes.begin(), '\0');
  return std::string{'\x02', static_cast<char>(bytes.size())} + bytes;
}

inline std::string DerSignature(const std::uint8_t* rs64) {
  const std::string body = DerInteger(rs64) + DerInteger(rs64 + 32);
  return std::string{'\x30', static_cast<char>(body.size())} + body;
}

}  // namespace testfiles
