// The bytes of a request. Pure: no Windows headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/byte_range.h"
#include "http/url.h"

namespace net {

// What a request asks for beyond the resource itself.
struct RequestAsks {
  bool utf8 = false;  // Accept-Charset and Accept-Encoding "utf-8"
  // "Cache-Control: max-age=0": every cache on the way checks with the
  // origin before it answers (a 304 when nothing changed), for what can
  // change under its URL. Not no-cache, which makes a cache fetch it whole.
  bool revalidate = false;
};

// "METHOD target HTTP/1.1" with Host and our User-Agent; the connection stays
// open as HTTP/1.1 has it by default, with the headers `asks` wants; `range` (a length above 0 that
// stays within 2^64) adds "Range: bytes=first-last". `toProxy` puts the whole address in the
// request line ("GET http://host:port/path"), as a proxy needs it;
// `proxyAuthorization` is a whole header line for it (proxy/proxy_challenge.h)
// or empty. No body.
std::string BuildRequest(const char* method, const Url& url, RequestAsks asks,
                         std::optional<ByteRange> range = std::nullopt, bool toProxy = false,
                         std::string_view proxyAuthorization = {});

}  // namespace net
