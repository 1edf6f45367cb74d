#include "proxy/proxy_tunnel.h"

namespace net {

std::string BuildConnectRequest(std::string_view host, std::uint16_t port,
                                std::string_view proxyAuthorization) {
  const std::string authority = Authority(host, port);
  std::string text = "CONNECT " + authority + " HTTP/1.1\r\n";
  text.append("Host: ").append(authority).append("\r\n");
  text.append("User-Agent: AutoupdateVindoran\r\n");
  text.append(proxyAuthorization).append("\r\n");
  return text;
}

std::wstring ProxyLogonText(const ProxyServer& proxy) {
  const std::string authority = Authority(proxy.host, proxy.port);
  // The authority is ASCII: host names reach the wire that way.
  return L"M\u00e1y ch\u1ee7 proxy " + std::wstring(authority.begin(), authority.end()) +
         L" y\u00eau c\u1ea7u \u0111\u0103ng nh\u1eadp";
}

std::size_t ConnectAnswer::Feed(std::string_view input) {
  using State = HttpResponseParser::State;
  std::size_t taken = 0;
  while (taken < input.size() &&
         ((outcome_ == Outcome::kPending && parser_.state() == State::kHead) || BodyPending())) {
    std::string_view rest = input.substr(taken);
    if (BodyPending()) rest = rest.substr(0, kMostLogonBodyBytes + 1 - bodyBytes_);
    const HttpResponseParser::Step step = parser_.Feed(rest);
    taken += step.consumed;
    bodyBytes_ += step.body.size();
    Decide();
  }
  return taken;
}

void ConnectAnswer::Finish() {
  if (BodyPending()) parser_.Finish();  // a body ended by the close leaves nothing to keep
  if (outcome_ != Outcome::kPending) return;
  parser_.Finish();
  Decide();
  if (outcome_ == Outcome::kPending) {
    outcome_ = Outcome::kRefused;
    text_ = "The proxy closed the connection before its answer to CONNECT";
  }
}

bool ConnectAnswer::BodyPending() const {
  return outcome_ == Outcome::kLogonNeeded && parser_.state() == HttpResponseParser::State::kBody &&
         bodyBytes_ <= kMostLogonBodyBytes;
}

bool ConnectAnswer::ConnectionKept() const {
  return outcome_ == Outcome::kLogonNeeded && bodyBytes_ <= kMostLogonBodyBytes &&
         parser_.ConnectionReusable();
}

void ConnectAnswer::Decide() {
  if (outcome_ != Outcome::kPending) return;
  if (parser_.state() == HttpResponseParser::State::kFailed) {
    outcome_ = Outcome::kRefused;
    text_ = parser_.error();
    return;
  }
  if (!parser_.HasHead()) return;
  const ResponseHead& head = parser_.head();
  text_ = head.statusLine;
  if (head.status >= 200 && head.status <= 299)
    outcome_ = Outcome::kEstablished;
  else if (head.status == 407)
    outcome_ = Outcome::kLogonNeeded;
  else
    outcome_ = Outcome::kRefused;
}

}  // namespace net
