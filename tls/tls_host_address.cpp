/*
 * Parses the host strictly into four raw bytes, then looks for an identical byte string among the
 * certificate's addresses, so neither a DNS name nor a 16-byte IPv6 entry can match.
 */
#include "tls/tls_host_address.h"

#include <optional>

namespace net {
namespace {

std::optional<std::string> Ipv4Bytes(std::string_view host) {
  std::string bytes;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= host.size() || host[at] != '.') return std::nullopt;
      ++at;
    }
    const size_t start = at;
    int value = 0;
    // Stops after three digits, so value stays at most 999 and a fourth digit fails the next check
    // for a dot or the end.
    while (at < host.size() && host[at] >= '0' && host[at] <= '9' && at - start < 3)
      value = value * 10 + (host[at++] - '0');
    const size_t digits = at - start;
    if (digits == 0 || value > 255 || (digits > 1 && host[start] == '0')) return std::nullopt;
    bytes.push_back(static_cast<char>(value));
  }
  if (at != host.size()) return std::nullopt;
  return bytes;
}

}  // namespace

bool NamesIpv4Host(std::string_view host, const std::vector<std::string>& addresses) {
  const std::optional<std::string> bytes = Ipv4Bytes(host);
  if (!bytes) return false;
  for (const std::string& address : addresses)
    if (address == *bytes) return true;
  return false;
}

}  // namespace net
