// Whether a certificate names a server given by its IPv4 address. Pure: the
// certificate's IP-address names come in as their raw bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace net {

// True when `host` is an IPv4 address in dotted decimal (four parts of 0 to
// 255, no leading zeros) and one of `addresses` holds exactly its four bytes.
bool NamesIpv4Host(std::string_view host, const std::vector<std::string>& addresses);

}  // namespace net
