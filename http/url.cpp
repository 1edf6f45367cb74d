#include "http/url.h"

namespace net {
namespace {

bool IsAsciiAlnum(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; }

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// A registered name or IPv4 address (RFC 3986 reg-name, without userinfo).
bool IsHostNameChar(wchar_t c) {
  return IsAsciiAlnum(c) ||
         std::wstring_view(L"-._~!$&'()*+,;=%").find(c) != std::wstring_view::npos;
}

bool IsIpv6LiteralChar(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F') ||
         c == L':' || c == L'.';
}

// Printable ASCII that may stand as it is in a request target.
bool KeepsInTarget(char32_t c) {
  return c > 0x20 && c < 0x7F &&
         std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) == std::string_view::npos;
}

void AppendPercentEncoded(std::string& out, unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

void AppendUtf8Encoded(std::string& out, char32_t cp) {
  unsigned char bytes[4];
  int n = 0;
  if (cp < 0x80) {
    bytes[n++] = static_cast<unsigned char>(cp);
  } else if (cp < 0x800) {
    bytes[n++] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    bytes[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    bytes[n++] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    bytes[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  } else {
    bytes[n++] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    bytes[n++] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    bytes[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  }
  for (int i = 0; i < n; ++i) AppendPercentEncoded(out, bytes[i]);
}

std::string EncodeTarget(std::wstring_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  if (text.empty() || text.front() != L'/') out += '/';
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = static_cast<char32_t>(text[i]);
    // UTF-16 surrogate pairs (wchar_t is 16 bits on Windows); a lone half becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (KeepsInTarget(cp))
      out += static_cast<char>(cp);
    else
      AppendUtf8Encoded(out, cp);
  }
  return out;
}

bool ParsePort(std::wstring_view text, std::uint16_t* port) {
  if (text.empty()) return true;  // "host:" means the default port
  if (text.size() > 5) return false;
  unsigned value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  if (value == 0 || value > 65535) return false;
  *port = static_cast<std::uint16_t>(value);
  return true;
}

UrlParse Fail(std::wstring text) {
  UrlParse result;
  result.error = std::move(text);
  return result;
}

}  // namespace

UrlParse ParseUrl(std::wstring_view address) {
  size_t schemeEnd = address.find(L"://");
  if (schemeEnd == std::wstring_view::npos || schemeEnd == 0)
    return Fail(L"Invalid URL: no scheme");
  std::wstring_view scheme = address.substr(0, schemeEnd);
  const bool secure = EqualsIgnoringCase(scheme, L"https");
  if (!secure && !EqualsIgnoringCase(scheme, L"http"))
    return Fail(L"Unsupported URL scheme: " + std::wstring(scheme));

  std::wstring_view rest = address.substr(schemeEnd + 3);
  size_t authorityEnd = rest.find_first_of(L"/?#");
  std::wstring_view authority = rest.substr(0, authorityEnd);
  std::wstring_view target =
      authorityEnd == std::wstring_view::npos ? std::wstring_view() : rest.substr(authorityEnd);
  target = target.substr(0, target.find(L'#'));

  std::wstring_view host;
  std::wstring_view port;
  bool bracketed = !authority.empty() && authority.front() == L'[';
  if (bracketed) {
    size_t close = authority.find(L']');
    if (close == std::wstring_view::npos) return Fail(L"Invalid URL: bad host name");
    host = authority.substr(1, close - 1);
    std::wstring_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != L':') return Fail(L"Invalid URL: bad host name");
      port = after.substr(1);
    }
  } else {
    size_t colon = authority.find(L':');
    host = authority.substr(0, colon);
    if (colon != std::wstring_view::npos) port = authority.substr(colon + 1);
  }

  if (host.empty()) return Fail(L"Invalid URL: empty host name");
  for (wchar_t c : host) {
    if (bracketed ? !IsIpv6LiteralChar(c) : !IsHostNameChar(c))
      return Fail(L"Invalid URL: bad host name");
  }
  if (bracketed && host.find(L':') == std::wstring_view::npos)
    return Fail(L"Invalid URL: bad host name");

  UrlParse result;
  result.url.secure = secure;
  result.url.port = secure ? 443 : 80;
  if (!ParsePort(port, &result.url.port)) return Fail(L"Invalid URL: bad port");
  result.url.host.assign(host.begin(), host.end());  // checked ASCII above
  result.url.target = EncodeTarget(target);
  return result;
}

std::string HostHeader(const Url& url) {
  std::string value = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  if (url.port != (url.secure ? 443 : 80)) value += ":" + std::to_string(url.port);
  return value;
}

}  // namespace net
