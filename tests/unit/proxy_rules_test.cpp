#include "proxy/proxy_rules.h"

#include <gtest/gtest.h>

namespace {

using net::ProxyServer;

}  // namespace

namespace net {
void PrintTo(const ProxyServer& p, std::ostream* os) { *os << Authority(p.host, p.port); }
}  // namespace net

namespace {

TEST(ProxyRules, PicksTheEntryForTheScheme) {
  struct Case {
    const char* list;
    const char* scheme;
    std::optional<ProxyServer> expected;
  } cases[] = {
      {"", "http", std::nullopt},
      {"proxy.lan:3128", "http", ProxyServer{"proxy.lan", 3128}},
      {"proxy.lan:3128", "https", ProxyServer{"proxy.lan", 3128}},
      {"proxy.lan", "http", ProxyServer{"proxy.lan", 80}},
      {"http://proxy.lan:8080", "http", ProxyServer{"proxy.lan", 8080}},
      {"[::1]:8888", "http", ProxyServer{"::1", 8888}},
      {"http=a:1;https=b:2", "http", ProxyServer{"a", 1}},
      {"http=a:1;https=b:2", "https", ProxyServer{"b", 2}},
      {"HTTP=a:1", "http", ProxyServer{"a", 1}},
      {"https=b:2", "http", std::nullopt},
      {"ftp=f:21 socks=s:1080", "http", std::nullopt},
      // A scheme's own entry wins over one for every scheme, wherever it stands.
      {"all:9;http=a:1", "http", ProxyServer{"a", 1}},
      {"all:9;https=b:2", "http", ProxyServer{"all", 9}},
      {"  a:1 ; b:2", "http", ProxyServer{"a", 1}},
      {"DIRECT", "http", std::nullopt},
      {"direct; a:1", "http", std::nullopt},
      {"http=DIRECT; a:1", "http", std::nullopt},
      // Unreadable entries are passed over.
      {"a:port;b:2", "http", ProxyServer{"b", 2}},
      {"a:0;a:65536;:5;[::1;b:3", "http", ProxyServer{"b", 3}},
      {"socks://s:1080;c:4", "http", ProxyServer{"c", 4}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(net::ProxyFromList(c.list, c.scheme), c.expected) << c.list << " / " << c.scheme;
}

TEST(ProxyRules, BypassListMatchesNamesWildcardsSchemesAndPorts) {
  struct Case {
    const char* bypass;
    const char* host;
    std::uint16_t port;
    bool bypassed;
  } cases[] = {
      {"", "example.com", 80, false},
      {"<local>", "intranet", 80, true},
      {"<local>", "example.com", 80, false},
      {"<local>", "::1", 80, false},
      {"example.com", "EXAMPLE.com", 80, true},
      {"example.com", "www.example.com", 80, false},
      {"*.example.com", "www.example.com", 80, true},
      {"*.example.com", "example.com", 80, false},
      {"*.example.com", "www.example.com.evil", 80, false},
      {"192.168.*", "192.168.1.20", 80, true},
      {"192.168.*", "10.192.168.1", 80, false},
      {"*", "anything.at.all", 80, true},
      {"a*c", "abbbc", 80, true},
      {"a*c", "abbbd", 80, false},
      {"h.lan:8080", "h.lan", 8080, true},
      {"h.lan:8080", "h.lan", 80, false},
      {"http://h.lan", "h.lan", 80, true},
      {"https://h.lan", "h.lan", 80, false},
      {"x.lan; h.lan, <local>", "h.lan", 80, true},
      {"x.lan;;  ,y.lan", "h.lan", 80, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(net::Bypassed(c.bypass, "http", c.host, c.port), c.bypassed)
        << c.bypass << " / " << c.host << ":" << c.port;
}

TEST(ProxyRules, ABypassedHostGoesDirect) {
  EXPECT_EQ(net::ChooseProxy("p:1", "*.lan", "http", "a.lan", 80), std::nullopt);
  EXPECT_EQ(net::ChooseProxy("p:1", "*.lan", "http", "a.com", 80), (ProxyServer{"p", 1}));
}

TEST(ProxyRules, AuthorityAlwaysHasItsPort) {
  EXPECT_EQ(net::Authority("h", 80), "h:80");
  EXPECT_EQ(net::Authority("::1", 443), "[::1]:443");
}

}  // namespace
