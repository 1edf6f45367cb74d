// The proxy that the current user's Windows settings name for an address:
// the same settings Windows' own HTTP stack reads (a fixed proxy with its
// bypass list, automatic detection, an automatic configuration script).
#pragma once

#include <optional>
#include <string>

#include "http/url.h"
#include "proxy/proxy_detection.h"
#include "proxy/proxy_rules.h"

namespace net {

struct ChosenProxy {
  ProxyServer server;
  // Named by the user's settings as a fixed proxy. Only such a proxy gets
  // the user's Windows logon: what detection or a script fetched over plain
  // http names, anyone on the network can name.
  bool fixed = false;
};

// WinHTTP's detection of the network's configuration script (DHCP, then
// DNS), blocking; none when it finds nothing or the system has no WinHTTP.
std::optional<std::wstring> DetectProxyScript();

// The process's detection: DetectProxyScript under ProxyDetection's deadline.
ProxyDetection& ProcessProxyDetection();

// Reads the settings once, at its first question, and keeps them: a client
// made after a change sees the change. Belongs to one thread. winhttp.dll is
// loaded from the system folder at the first question, never imported.
class SystemProxy {
 public:
  // `detection` answers when the settings ask for detection, and outlives this.
  explicit SystemProxy(ProxyDetection& detection) : detection_(detection) {}

  // The proxy for the http or https address `address` (parsed as `url`), or none for a
  // direct connection; none too when the settings cannot be read.
  std::optional<ChosenProxy> For(const std::wstring& address, const Url& url);

 private:
  ProxyDetection& detection_;
  bool read_ = false;
  bool automatic_ = false;  // detection or a script: asked per address
  std::wstring scriptUrl_;
  bool detect_ = false;
  std::string list_;  // the fixed proxy setting, also when automatic fails
  std::string bypass_;
};

}  // namespace net
