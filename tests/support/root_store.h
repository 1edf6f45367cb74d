// The machine's root store, as the tests and the bench set it up.
#pragma once

#include <string>

namespace testfiles {

// Adds the PEM certificate `pem` to the machine's trusted roots, as an
// administrator who trusts it would; adding it again changes nothing. Empty,
// or what went wrong.
std::wstring TrustRootCertificate(const std::string& pem);

}  // namespace testfiles
