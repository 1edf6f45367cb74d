// The publisher of the signed-mode tests: signs as the kit does (DER ECDSA
// over SHA-256) with this build's throw-away key (VD_SIGNING_KEY), which
// the signed test updater trusts.
#pragma once

#include <string>
#include <vector>

#include "install_folder.h"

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

// How the test server signs each file of a release.
struct Signatures {
  Signature digest = Signature::kValid;
  Signature launcher = Signature::kValid;
  Signature config = Signature::kValid;
  Signature manifest = Signature::kValid;
};

// The self-update folder: `exe` with its digest, and `config`.
void PublishSignedUpdater(const std::string& exe, const std::string& config,
                          const Signatures& signatures);

// One manifest member of a file in www/<server>/, with the "sha256" field
// the kit writes.
std::string SignedEntry(const std::string& server, const std::string& name,
                        const std::string& bytes, const std::string& sha256);

// Serves the files (in the folder's top) and their manifest, signed as
// `manifestSignature` says.
void PublishSignedGame(const std::string& server, const std::vector<GameFile>& files,
                       Signature manifestSignature = Signature::kValid);

}  // namespace e2e
