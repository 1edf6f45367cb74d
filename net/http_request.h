// The bytes of a request. Pure: no Windows headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/range_plan.h"
#include "net/url.h"

namespace net {

// "METHOD target HTTP/1.1" with Host and our User-Agent; the connection stays
// open as HTTP/1.1 has it by default. `utf8` adds Accept-Charset and
// Accept-Encoding "utf-8"; `range` (a length above 0 that stays within 2^64)
// adds "Range: bytes=first-last". `toProxy` puts the whole address in the
// request line ("GET http://host:port/path"), as a proxy needs it;
// `proxyAuthorization` is a whole header line for it (net/proxy_challenge.h)
// or empty. No body.
std::string BuildRequest(const char* method, const Url& url, bool utf8,
                         std::optional<ByteRange> range = std::nullopt, bool toProxy = false,
                         std::string_view proxyAuthorization = {});

}  // namespace net
