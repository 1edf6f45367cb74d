// Which proxy, if any, carries a request: the decision over the texts of a
// proxy setting, as Windows' settings and automatic configuration give them.
// Pure: no Windows headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/ascii_text.h"

namespace net {

struct ProxyServer {
  std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
  std::uint16_t port = 80;
  bool operator==(const ProxyServer& other) const {
    return host == other.host && port == other.port;
  }
};

// "host:port", with brackets around an IPv6 address: a CONNECT target and
// how a proxy is named to the player.
std::string Authority(std::string_view host, std::uint16_t port);

// The proxy a request of `scheme` ("http", "https") goes through, from a list
// of entries separated by ';' or white space, each "[scheme=][http://]server[:port]"
// (port 80 when left out) or "DIRECT". An entry for the scheme wins over one
// without a scheme; entries for other schemes, and ones that cannot be read,
// are passed over; none left, or a DIRECT met first: no proxy.
std::optional<ProxyServer> ProxyFromList(std::string_view list, std::string_view scheme);

// Whether `host` (port `port`) is in a bypass list of entries separated by
// ';', ',' or white space: "<local>" stands for every name without a dot,
// '*' for any run of characters; an entry may name a scheme ("http://")
// and a port (":8080"), which must then match too. Letter case is ignored.
bool Bypassed(std::string_view bypassList, std::string_view scheme, std::string_view host,
              std::uint16_t port);

// Both of the above: the proxy for a request, or none for a direct connection.
std::optional<ProxyServer> ChooseProxy(std::string_view list, std::string_view bypassList,
                                       std::string_view scheme, std::string_view host,
                                       std::uint16_t port);

}  // namespace net
