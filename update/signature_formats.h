// The publisher's key and signatures as they travel: the key as base64 text
// of its DER SubjectPublicKeyInfo (ECDSA P-256), a signature as the DER
// ECDSA-Sig-Value that openssl writes. Pure: no Win32, so the readers of
// server bytes can be fuzzed natively.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace update {

// X then Y of the public point, each 32 bytes big-endian.
using EcPoint = std::array<uint8_t, 64>;
// r then s, each 32 bytes big-endian: the form the system verifies.
using RawSignature = std::array<uint8_t, 64>;

// The point of a P-256 public key written as one line of padded base64
// (124 characters); nullopt for anything else, blanks included.
std::optional<EcPoint> PublicKeyFromText(std::string_view text);

// r and s of a strict DER signature: a SEQUENCE of two minimal positive
// INTEGERs below 2^256 and nothing after it; nullopt for anything else.
std::optional<RawSignature> SignatureFromDer(std::string_view der);

}  // namespace update
