#include "net/proxy_tunnel.h"

namespace net {

std::string BuildConnectRequest(std::string_view host, std::uint16_t port) {
  const std::string authority = Authority(host, port);
  std::string text = "CONNECT " + authority + " HTTP/1.1\r\n";
  text.append("Host: ").append(authority).append("\r\n");
  text.append("User-Agent: AutoupdateVindoran\r\n\r\n");
  return text;
}

std::wstring ProxyLogonText(const ProxyServer& proxy) {
  const std::string authority = Authority(proxy.host, proxy.port);
  // The authority is ASCII: host names reach the wire that way.
  return L"M\u00e1y ch\u1ee7 proxy " + std::wstring(authority.begin(), authority.end()) +
         L" y\u00eau c\u1ea7u \u0111\u0103ng nh\u1eadp";
}

std::size_t ConnectAnswer::Feed(std::string_view input) {
  std::size_t taken = 0;
  while (outcome_ == Outcome::kPending && taken < input.size() &&
         parser_.state() == HttpResponseParser::State::kHead) {
    taken += parser_.Feed(input.substr(taken)).consumed;
    Decide();
  }
  return taken;
}

void ConnectAnswer::Finish() {
  if (outcome_ != Outcome::kPending) return;
  parser_.Finish();
  Decide();
  if (outcome_ == Outcome::kPending) {
    outcome_ = Outcome::kRefused;
    text_ = "The proxy closed the connection before its answer to CONNECT";
  }
}

void ConnectAnswer::Decide() {
  if (parser_.state() == HttpResponseParser::State::kFailed) {
    outcome_ = Outcome::kRefused;
    text_ = parser_.error();
    return;
  }
  if (!parser_.HasHead()) return;
  const ResponseHead& head = parser_.head();
  text_ = head.statusLine;
  if (head.status >= 200 && head.status <= 299) {
    outcome_ = Outcome::kEstablished;
  } else if (head.status == 407) {
    outcome_ = Outcome::kLogonNeeded;
    for (const auto& [name, value] : head.headers) {
      if (!SameAsciiText(name, "Proxy-Authenticate")) continue;
      schemes_.push_back(value.substr(0, value.find(' ')));
    }
  } else {
    outcome_ = Outcome::kRefused;
  }
}

}  // namespace net
