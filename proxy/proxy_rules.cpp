#include "proxy/proxy_rules.h"

#include <vector>

namespace net {
namespace {

std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::optional<std::uint16_t> ParsePort(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Cuts a leading "scheme://" off `text` and returns the scheme ("" when none).
std::string_view CutSchemePrefix(std::string_view& text) {
  const size_t mark = text.find("://");
  if (mark == std::string_view::npos) return {};
  std::string_view scheme = text.substr(0, mark);
  text.remove_prefix(mark + 3);
  return scheme;
}

// "server[:port]" or "[ipv6][:port]".
struct HostPort {
  std::string_view host;
  std::optional<std::uint16_t> port;  // nullopt when the text had none
  bool ok = false;
};

HostPort SplitHostPort(std::string_view text) {
  HostPort out;
  std::string_view rest;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return out;
    out.host = text.substr(1, close - 1);
    rest = text.substr(close + 1);
  } else {
    const size_t colon = text.find(':');
    out.host = text.substr(0, colon);
    if (colon != std::string_view::npos) rest = text.substr(colon);
  }
  if (!rest.empty()) {
    if (rest.front() != ':') return out;
    out.port = ParsePort(rest.substr(1));
    if (!out.port) return out;
  }
  out.ok = !out.host.empty();
  return out;
}

// '*' matches any run of characters, letter case aside.
bool GlobMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && AsciiLower(pattern[p]) == AsciiLower(text[t])) {
      ++p;
      ++t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::string Authority(std::string_view host, std::uint16_t port) {
  std::string text;
  if (host.find(':') != std::string_view::npos)
    text.append("[").append(host).append("]");
  else
    text.append(host);
  return text.append(":").append(std::to_string(port));
}

std::optional<ProxyServer> ProxyFromList(std::string_view list, std::string_view scheme) {
  std::optional<ProxyServer> generic;
  for (std::string_view entry : Split(list, "; \t\r\n")) {
    std::string_view server = entry;
    const size_t equals = entry.find('=');
    const bool forScheme = equals != std::string_view::npos;
    if (forScheme) {
      if (!SameAsciiText(entry.substr(0, equals), scheme)) continue;
      server = entry.substr(equals + 1);
    }
    if (SameAsciiText(server, "direct")) {
      if (forScheme || !generic) return std::nullopt;
      continue;
    }
    std::string_view proxyScheme = CutSchemePrefix(server);
    // Only a proxy spoken to in plain HTTP can carry our requests.
    if (!proxyScheme.empty() && !SameAsciiText(proxyScheme, "http")) continue;
    HostPort hp = SplitHostPort(server);
    if (!hp.ok) continue;
    ProxyServer proxy{std::string(hp.host), hp.port.value_or(80)};
    if (forScheme) return proxy;
    if (!generic) generic = proxy;
  }
  return generic;
}

bool Bypassed(std::string_view bypassList, std::string_view scheme, std::string_view host,
              std::uint16_t port) {
  for (std::string_view entry : Split(bypassList, ";, \t\r\n")) {
    if (SameAsciiText(entry, "<local>")) {
      if (host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos)
        return true;
      continue;
    }
    std::string_view entryScheme = CutSchemePrefix(entry);
    if (!entryScheme.empty() && !SameAsciiText(entryScheme, scheme)) continue;
    HostPort hp = SplitHostPort(entry);
    if (!hp.ok) continue;
    if (hp.port && *hp.port != port) continue;
    if (GlobMatch(hp.host, host)) return true;
  }
  return false;
}

std::optional<ProxyServer> ChooseProxy(std::string_view list, std::string_view bypassList,
                                       std::string_view scheme, std::string_view host,
                                       std::uint16_t port) {
  if (Bypassed(bypassList, scheme, host, port)) return std::nullopt;
  return ProxyFromList(list, scheme);
}

}  // namespace net
