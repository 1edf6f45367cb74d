#include "http/url.h"

#include <gtest/gtest.h>

namespace {

TEST(Url, SplitsAddressesIntoHostPortAndTarget) {
  struct Case {
    const wchar_t* address;
    const char* host;
    int port;
    const char* target;
    bool secure = false;
  } cases[] = {
      {L"http://127.0.0.1:18080/KeVindoran/autoupdateKEVD/downloadconfig.json", "127.0.0.1", 18080,
       "/KeVindoran/autoupdateKEVD/downloadconfig.json"},
      {L"HTTP://Example.COM", "Example.COM", 80, "/"},
      {L"Http://example.com:65535/", "example.com", 65535, "/"},
      {L"http://host:/a", "host", 80, "/a"},
      {L"http://host?x=1&y=2", "host", 80, "/?x=1&y=2"},
      {L"http://host/p?q#fragment", "host", 80, "/p?q"},
      {L"http://[::1]:8080/x", "::1", 8080, "/x"},
      {L"http://[::1]", "::1", 80, "/"},
      {L"http://h/a b/V\u00e0o.txt", "h", 80, "/a%20b/V%C3%A0o.txt"},
      {L"http://h/%41%2f<\"\\>|^`{}", "h", 80, "/%41%2f%3C%22%5C%3E%7C%5E%60%7B%7D"},
      {L"http://h/\U0001F600", "h", 80, "/%F0%9F%98%80"},
      {L"https://example.com/a", "example.com", 443, "/a", true},
      {L"HTTPS://h:80", "h", 80, "/", true},
      {L"https://[::1]:8443/x?y", "::1", 8443, "/x?y", true},
  };
  for (const Case& c : cases) {
    net::UrlParse parsed = net::ParseUrl(c.address);
    ASSERT_TRUE(parsed.ok()) << parsed.error.size();
    EXPECT_EQ(parsed.url.host, c.host);
    EXPECT_EQ(parsed.url.port, c.port);
    EXPECT_EQ(parsed.url.target, c.target);
    EXPECT_EQ(parsed.url.secure, c.secure) << parsed.url.target;
  }
}

TEST(Url, RejectsWhatIsNotHttpOrHttps) {
  struct Case {
    const wchar_t* address;
    const wchar_t* error;
  } cases[] = {
      {L"httpss://example.com/", L"Unsupported URL scheme: httpss"},
      {L"https:example.com/", L"Invalid URL: no scheme"},
      {L"https://:443/", L"Invalid URL: empty host name"},
      {L"https://h:0/", L"Invalid URL: bad port"},
      {L"ftp://example.com/", L"Unsupported URL scheme: ftp"},
      {L"httpx://example.com/", L"Unsupported URL scheme: httpx"},
      {L"example.com/file", L"Invalid URL: no scheme"},
      {L"://example.com/", L"Invalid URL: no scheme"},
      {L"", L"Invalid URL: no scheme"},
      {L"http:///file", L"Invalid URL: empty host name"},
      {L"http://:80/", L"Invalid URL: empty host name"},
      {L"http://[]/", L"Invalid URL: empty host name"},
      {L"http://user@host/", L"Invalid URL: bad host name"},
      {L"http://ho st/", L"Invalid URL: bad host name"},
      {L"http://V\u00e0o.vn/", L"Invalid URL: bad host name"},
      {L"http://[::1/", L"Invalid URL: bad host name"},
      {L"http://[::1]x/", L"Invalid URL: bad host name"},
      {L"http://[zz]/", L"Invalid URL: bad host name"},
      {L"http://[1.2.3.4]/", L"Invalid URL: bad host name"},
      {L"http://h:1:2/", L"Invalid URL: bad port"},
      {L"http://h:0/", L"Invalid URL: bad port"},
      {L"http://h:65536/", L"Invalid URL: bad port"},
      {L"http://h:123456/", L"Invalid URL: bad port"},
      {L"http://h:8a/", L"Invalid URL: bad port"},
      {L"http://h:-1/", L"Invalid URL: bad port"},
  };
  for (const Case& c : cases) EXPECT_EQ(net::ParseUrl(c.address).error, c.error) << c.address;
}

TEST(Url, HostHeaderBracketsIpv6AndNamesOtherPorts) {
  struct Case {
    const char* host;
    int port;
    const char* header;
    bool secure = false;
  } cases[] = {
      {"example.com", 80, "example.com"},
      {"example.com", 443, "example.com", true},
      {"example.com", 443, "example.com:443"},
      {"example.com", 80, "example.com:80", true},
      {"::1", 8443, "[::1]:8443", true},
      {"127.0.0.1", 18080, "127.0.0.1:18080"},
      {"::1", 80, "[::1]"},
      {"::1", 8080, "[::1]:8080"},
  };
  for (const Case& c : cases) {
    net::Url url{c.host, static_cast<std::uint16_t>(c.port), "/", c.secure};
    EXPECT_EQ(net::HostHeader(url), c.header);
  }
}

}  // namespace
