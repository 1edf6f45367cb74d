// The CONNECT exchange that opens a tunnel through a proxy to host:port,
// before anything is sent inside it. Pure: no Windows headers, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_response_parser.h"
#include "net/proxy_rules.h"

namespace net {

// "CONNECT host:port HTTP/1.1" with the same Host and our User-Agent.
std::string BuildConnectRequest(std::string_view host, std::uint16_t port);

// What the player reads when a proxy wants credentials we cannot give.
std::wstring ProxyLogonText(const ProxyServer& proxy);

// Reads the proxy's answer to a CONNECT, fed with bytes as they arrive.
class ConnectAnswer {
 public:
  enum class Outcome {
    kPending,      // the answer's head is not complete yet
    kEstablished,  // a 2xx: the tunnel is open
    kLogonNeeded,  // 407: the proxy wants credentials (see Schemes())
    kRefused,      // any other status, or an answer that is not HTTP (see Text())
  };

  // Takes a prefix of `input` and returns how much. Once the outcome is
  // kEstablished the rest of `input` is already the far end's and is left.
  std::size_t Feed(std::string_view input);
  // The proxy closed the connection.
  void Finish();

  Outcome outcome() const { return outcome_; }
  // The status line, or what was wrong with the answer, once refused.
  const std::string& Text() const { return text_; }
  // The schemes of every Proxy-Authenticate header of a 407 ("Basic", "Negotiate", ...).
  const std::vector<std::string>& Schemes() const { return schemes_; }
  const ResponseHead& head() const { return parser_.head(); }

 private:
  void Decide();

  // The head alone matters: a 2xx to CONNECT has no body, and after a
  // refusal the connection is of no further use.
  HttpResponseParser parser_{true};
  Outcome outcome_ = Outcome::kPending;
  std::string text_;
  std::vector<std::string> schemes_;
};

}  // namespace net
