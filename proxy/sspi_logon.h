// The user's Windows logon as the answer to a proxy's Negotiate or NTLM
// challenge: the tokens of one exchange, made by SSPI with the logged-on
// user's own credentials. It never asks the user for anything.
#pragma once

#include <optional>
#include <string>

#include "proxy/proxy_challenge.h"
#include "win/sspi.h"

namespace net {

class SspiLogon {
 public:
  // Toward the proxy `proxyHost`, whose service SSPI knows as "HTTP/<host>".
  SspiLogon(LogonScheme scheme, const std::string& proxyHost);
  SspiLogon(const SspiLogon&) = delete;
  SspiLogon& operator=(const SspiLogon&) = delete;

  // The token that answers the proxy's `serverToken` (empty in the first
  // round); nullopt when SSPI cannot answer (no usable logon, a token it
  // refuses, an exchange it had already finished), after which every call
  // fails too.
  std::optional<std::string> Step(const std::string& serverToken);

 private:
  LogonScheme scheme_;
  std::wstring target_;
  win::SspiCredentials credentials_;
  win::SspiContext context_;  // made with the credentials: ends before them
  bool over_ = false;
};

}  // namespace net
