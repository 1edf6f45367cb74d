// The publisher of the signed-mode tests: signs as the kit does (DER ECDSA
// over SHA-256) with this build's throw-away key (VD_SIGNING_KEY), which
// the signed test updater trusts.
#pragma once

#include <string>
#include <vector>

#include "install_folder.h"
#include "signed_files.h"

namespace e2e {

using itest::Signature;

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

// Serves the files (in the folder's top) and their manifest, signed as
// `manifestSignature` says.
void PublishSignedGame(const std::string& server, const std::vector<GameFile>& files,
                       Signature manifestSignature = Signature::kValid);

}  // namespace e2e
