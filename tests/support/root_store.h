// The root stores, as the tests and the bench set them up.
#pragma once

#include <string>

namespace testfiles {

enum class RootStore { kMachine, kCurrentUser };

// Adds the PEM certificate `pem` to the machine's trusted roots, as an
// administrator who trusts it would, or to the current user's, as any user
// may; adding it again changes nothing. Empty, or what went wrong.
std::wstring TrustRootCertificate(const std::string& pem, RootStore store = RootStore::kMachine);

// Empties the current user's revocation cache. Wine 8 keeps the verdict
// on a revoked certificate there as a good one, so every check after the
// first would pass it: a row that checks a revoked certificate calls this
// first. Empty, or what went wrong.
std::wstring ForgetRevocationVerdicts();

}  // namespace testfiles
