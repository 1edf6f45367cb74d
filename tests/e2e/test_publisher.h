// The publisher of the signed-mode tests: signs as the kit does (DER ECDSA
// over SHA-256) with this build's throw-away key (VD_SIGNING_KEY), which
// the signed test updater trusts.
#pragma once

#include <string>

namespace e2e {

// The signature the publisher serves beside `bytes`.
std::string PublisherSignature(const std::string& bytes);
// A well-formed signature of `bytes` by a key nobody trusts.
std::string ForgedSignature(const std::string& bytes);

enum class Signature { kValid, kForged, kMissing };

// Serves `bytes` at www/`relative` with "<relative>.sig" as `signature` says.
void PutSignedWwwFile(const std::string& relative, const std::string& bytes,
                      Signature signature = Signature::kValid);

// SHA-256 of bytes as 64 lowercase hex digits.
std::string Sha256Hex(const std::string& bytes);

}  // namespace e2e
