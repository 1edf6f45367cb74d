#include "tls/tls_revocation.h"

#include <gtest/gtest.h>

namespace {

TEST(TlsRevocation, ARevokedCertificateCountsOverAnyListThatCouldNotBeHad) {
  using net::Revocation;
  constexpr std::uint32_t kUntrustedRoot = 0x20;  // CERT_TRUST_IS_UNTRUSTED_ROOT: not ours to judge
  struct Case {
    std::uint32_t status;
    Revocation expected;
  } cases[] = {
      {0, Revocation::kChecked},
      {kUntrustedRoot, Revocation::kChecked},
      {net::kTrustRevocationUnknown, Revocation::kUnknown},
      {net::kTrustRevocationOffline, Revocation::kUnknown},
      {net::kTrustRevocationUnknown | net::kTrustRevocationOffline | kUntrustedRoot,
       Revocation::kUnknown},
      {net::kTrustIsRevoked, Revocation::kRevoked},
      // The end certificate revoked, its CA's own list out of reach.
      {net::kTrustIsRevoked | net::kTrustRevocationUnknown | net::kTrustRevocationOffline,
       Revocation::kRevoked},
  };
  for (const Case& c : cases)
    EXPECT_EQ(net::RevocationOf(c.status), c.expected) << std::hex << c.status;
}

}  // namespace
