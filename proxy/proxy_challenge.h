// A proxy's logon challenges (Proxy-Authenticate) and our answers
// (Proxy-Authorization) for the schemes the user's Windows logon can answer:
// Negotiate and NTLM. Pure: no Windows headers; the tokens themselves come
// from SSPI (proxy/sspi_logon.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_response_parser.h"

namespace net {

enum class LogonScheme { kNegotiate, kNtlm };

// "Negotiate" or "NTLM": the scheme's name on the wire and its SSPI package's.
const char* SchemeName(LogonScheme scheme);

struct AuthChallenge {
  std::string scheme;  // as sent
  std::string data;    // what follows it (a token, or parameters), trimmed; "" for none
};

// Every challenge of every Proxy-Authenticate header of `head`, in order: a
// header may hold several, separated by commas, which also separate one
// challenge's parameters (and may stand inside their quoted values).
std::vector<AuthChallenge> ProxyChallenges(const ResponseHead& head);

// Whatever a 407's body holds is read only to keep the connection: a longer
// one ends the logon.
constexpr std::size_t kMostLogonBodyBytes = 64 * 1024;

// The rounds of one logon exchange with a proxy, fed with its 407 heads.
class ProxyLogonRounds {
 public:
  // Rounds that may be answered before the exchange has failed: NTLM needs
  // two, Negotiate one or two.
  static constexpr int kMostRounds = 3;

  // Takes the next 407's head. True when it asks for a round we answer:
  // the first offers Negotiate (chosen over NTLM) or NTLM; each later one
  // carries the chosen scheme's token. False for anything else (Basic or
  // Digest alone, a bare scheme again after our answer: our logon was
  // refused, a token that is not base64, too many rounds); the exchange is
  // then over.
  bool Take(const ResponseHead& head);

  LogonScheme scheme() const { return scheme_; }
  // The proxy's token of this round, decoded; empty in the first.
  const std::string& serverToken() const { return serverToken_; }
  int rounds() const { return rounds_; }

 private:
  int rounds_ = 0;
  bool over_ = false;
  LogonScheme scheme_ = LogonScheme::kNegotiate;
  std::string serverToken_;
};

// "Proxy-Authorization: <scheme> <base64 of token>" and its line end.
std::string ProxyAuthorizationLine(LogonScheme scheme, std::string_view token);

}  // namespace net
