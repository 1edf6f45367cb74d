/*
 * Reduces the chain's trust bits to one result, testing revoked first: 0x44 gives kRevoked, not
 * kUnknown.
 */
#include "tls/tls_revocation.h"

namespace net {

Revocation RevocationOf(std::uint32_t chainErrorStatus) {
  if (chainErrorStatus & kTrustIsRevoked) return Revocation::kRevoked;
  if (chainErrorStatus & (kTrustRevocationUnknown | kTrustRevocationOffline))
    return Revocation::kUnknown;
  return Revocation::kChecked;
}

}  // namespace net
