#include "http/http_request.h"

namespace net {

std::string BuildRequest(const char* method, const Url& url, RequestAsks asks,
                         std::optional<ByteRange> range, bool toProxy,
                         std::string_view proxyAuthorization) {
  std::string text;
  text.reserve(200 + url.target.size());
  text.append(method).append(" ");
  if (toProxy) text.append("http://").append(HostHeader(url));
  text.append(url.target).append(" HTTP/1.1\r\n");
  text.append("Host: ").append(HostHeader(url)).append("\r\n");
  text.append("User-Agent: AutoupdateVindoran\r\n");
  text.append(proxyAuthorization);
  if (asks.utf8) text.append("Accept-Charset: utf-8\r\nAccept-Encoding: utf-8\r\n");
  if (asks.revalidate) text.append("Cache-Control: max-age=0\r\n");
  if (range) {
    text.append("Range: bytes=").append(std::to_string(range->offset)).append("-");
    text.append(std::to_string(range->offset + range->length - 1)).append("\r\n");
  }
  text.append("\r\n");
  return text;
}

}  // namespace net
