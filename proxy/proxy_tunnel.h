// The CONNECT exchange that opens a tunnel through a proxy to host:port,
// before anything is sent inside it. Pure: no Windows headers, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/http_response_parser.h"
#include "proxy/proxy_challenge.h"
#include "proxy/proxy_rules.h"

namespace net {

// "CONNECT host:port HTTP/1.1" with the same Host and our User-Agent, and
// `proxyAuthorization` (a whole header line, or empty).
std::string BuildConnectRequest(std::string_view host, std::uint16_t port,
                                std::string_view proxyAuthorization = {});

// What the player reads when a proxy wants credentials we cannot give.
std::wstring ProxyLogonText(const ProxyServer& proxy);

// Reads the proxy's answer to a CONNECT, fed with bytes as they arrive.
class ConnectAnswer {
 public:
  enum class Outcome {
    kPending,      // the answer's head is not complete yet
    kEstablished,  // a 2xx: the tunnel is open
    kLogonNeeded,  // 407: the proxy wants credentials (see head())
    kRefused,      // any other status, or an answer that is not HTTP (see Text())
  };

  // Takes a prefix of `input` and returns how much. Once the outcome is
  // kEstablished the rest of `input` is already the far end's and is left.
  // A 407's outcome comes with its head; fed on, it takes the body too, up
  // to kMostLogonBodyBytes, so that the connection can carry the next round.
  std::size_t Feed(std::string_view input);
  // The proxy closed the connection.
  void Finish();

  Outcome outcome() const { return outcome_; }
  // The status line, or what was wrong with the answer, once refused.
  const std::string& Text() const { return text_; }
  const ResponseHead& head() const { return parser_.head(); }
  // A 407 whose body has not yet been read to its end (nor past the limit).
  bool BodyPending() const;
  // A 407 read to its end, after which the connection may carry another CONNECT.
  bool ConnectionKept() const;

 private:
  void Decide();

  HttpResponseParser parser_ = HttpResponseParser::ToConnect();
  Outcome outcome_ = Outcome::kPending;
  std::string text_;
  std::size_t bodyBytes_ = 0;
};

}  // namespace net
