#include "net/http_request.h"

namespace net {

std::string BuildRequest(const char* method, const Url& url, bool utf8) {
  std::string text;
  text.reserve(160 + url.target.size());
  text.append(method).append(" ").append(url.target).append(" HTTP/1.1\r\n");
  text.append("Host: ").append(HostHeader(url)).append("\r\n");
  text.append("User-Agent: AutoupdateVindoran\r\n");
  if (utf8) text.append("Accept-Charset: utf-8\r\nAccept-Encoding: utf-8\r\n");
  // One request per connection: the end of the connection never races a second request.
  text.append("Connection: close\r\n\r\n");
  return text;
}

}  // namespace net
