// SHA-256 and ECDSA P-256 verification through the system's CNG, which every
// Windows from 7 on carries (BCryptHash itself is newer: not used).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win {

using Sha256Digest = std::array<uint8_t, 32>;

// SHA-256 of bytes, or of a file (read sharing only, streamed); nullopt
// when the file cannot be opened or read, or the system cannot hash.
std::optional<Sha256Digest> Sha256Of(std::string_view bytes);
std::optional<Sha256Digest> FileSha256(const std::wstring& path);

// Whether `signature` (r then s) is the P-256 signature of `digest` by the
// key whose public point is `point` (X then Y); false on any failure.
bool VerifyP256(const std::array<uint8_t, 64>& point, const Sha256Digest& digest,
                const std::array<uint8_t, 64>& signature);

}  // namespace win
