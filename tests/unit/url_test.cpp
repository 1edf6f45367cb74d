#include "net/url.h"

#include <gtest/gtest.h>

namespace {

TEST(Url, SplitsAddressesIntoHostPortAndTarget) {
  struct Case {
    const wchar_t* address;
    const char* host;
    int port;
    const char* target;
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
  };
  for (const Case& c : cases) {
    net::UrlParse parsed = net::ParseUrl(c.address);
    ASSERT_TRUE(parsed.ok()) << parsed.error.size();
    EXPECT_EQ(parsed.url.host, c.host);
    EXPECT_EQ(parsed.url.port, c.port);
    EXPECT_EQ(parsed.url.target, c.target);
  }
}

TEST(Url, RejectsWhatIsNotPlainHttp) {
  struct Case {
    const wchar_t* address;
    const wchar_t* error;
  } cases[] = {
      {L"https://example.com/", L"Unsupported URL scheme: https"},
      {L"HTTPS://example.com/", L"Unsupported URL scheme: HTTPS"},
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
  } cases[] = {
      {"example.com", 80, "example.com"},
      {"127.0.0.1", 18080, "127.0.0.1:18080"},
      {"::1", 80, "[::1]"},
      {"::1", 8080, "[::1]:8080"},
  };
  for (const Case& c : cases) {
    net::Url url{c.host, static_cast<std::uint16_t>(c.port), "/"};
    EXPECT_EQ(net::HostHeader(url), c.header);
  }
}

}  // namespace
