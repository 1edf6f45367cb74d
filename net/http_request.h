// The bytes of a request. Pure: no Windows headers.
#pragma once

#include <string>

#include "net/url.h"

namespace net {

// "METHOD target HTTP/1.1" with Host, our User-Agent and "Connection: close";
// `utf8` adds Accept-Charset and Accept-Encoding "utf-8". No body.
std::string BuildRequest(const char* method, const Url& url, bool utf8);

}  // namespace net
