// Splitting an "http[s]://host[:port]/path?query" address into what a request
// needs. Pure: no Windows headers, safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// Host and target are ASCII, ready for the wire.
struct Url {
  std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
  std::uint16_t port = 80;
  std::string target;   // path and query, "/" when the address has none
  bool secure = false;  // https: the request goes over TLS
};

struct UrlParse {
  Url url;
  std::wstring error;  // empty when the address was understood
  bool ok() const { return error.empty(); }
};

// Only the "http" and "https" schemes (in any letter case) are understood, with
// ports 80 and 443 by default; any other gives an error that says the scheme
// is unsupported. A fragment is dropped. Spaces,
// non-ASCII characters (as UTF-8) and characters that may not appear in a
// request line are percent-encoded in the target; existing "%XX" stay.
UrlParse ParseUrl(std::wstring_view address);

// The Host header's value: brackets around an IPv6 address, the port unless
// the scheme's default.
std::string HostHeader(const Url& url);

}  // namespace net
