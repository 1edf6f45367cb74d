// What the player reads when a server's certificate is refused. Pure: the
// chain engine's codes come in as numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// The chain policy's verdicts that get a text of their own.
inline constexpr std::uint32_t kCertExpired = 0x800B0101;        // CERT_E_EXPIRED
inline constexpr std::uint32_t kCertNameMismatch = 0x800B010F;   // CERT_E_CN_NO_MATCH
inline constexpr std::uint32_t kCertUntrustedRoot = 0x800B0109;  // CERT_E_UNTRUSTEDROOT
inline constexpr std::uint32_t kCertNoChain = 0x800B010A;        // CERT_E_CHAINING
inline constexpr std::uint32_t kCertRevoked = 0x800B010C;        // CERT_E_REVOKED
inline constexpr std::uint32_t kCertListRevoked = 0x80092010;    // CRYPT_E_REVOKED

// "Lỗi chứng chỉ TLS của <host>: <reason>", the reason in our words where we
// have them and `systemText` (the system's words for `code`) otherwise.
std::wstring CertificateErrorText(std::string_view host, std::uint32_t code,
                                  std::wstring_view systemText);

}  // namespace net
