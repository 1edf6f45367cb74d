// Files served with the publisher's signature beside them ("<file>.sig").
#pragma once

#include <string>

#include "signing_key.h"

namespace itest {

enum class Signature { kValid, kForged, kMissing };

// Serves `bytes` at www/`relative` with "<relative>.sig" as `signature`
// says: signed by `publisher`, signed by a key nobody trusts, or none.
void PutSignedWwwFile(const std::string& relative, const std::string& bytes,
                      const testfiles::SigningKey& publisher,
                      Signature signature = Signature::kValid);

}  // namespace itest
