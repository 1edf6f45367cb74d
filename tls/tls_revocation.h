// How the revocation results of a server's certificate chain count. Pure:
// the chain engine's trust bits come in as numbers.
#pragma once

#include <cstdint>

namespace net {

inline constexpr std::uint32_t kTrustIsRevoked = 0x00000004;  // CERT_TRUST_IS_REVOKED
inline constexpr std::uint32_t kTrustRevocationUnknown =
    0x00000040;  // ..._REVOCATION_STATUS_UNKNOWN
inline constexpr std::uint32_t kTrustRevocationOffline = 0x01000000;  // ..._IS_OFFLINE_REVOCATION

enum class Revocation {
  kChecked,  // every certificate below the root was found on no list
  kUnknown,  // some list could not be had: the chain counts as if none were asked for
  kRevoked,  // a certificate is on its CA's list: refused, whatever else is unknown
};

Revocation RevocationOf(std::uint32_t chainErrorStatus);

}  // namespace net
