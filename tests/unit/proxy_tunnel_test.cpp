#include "net/proxy_tunnel.h"

#include <gtest/gtest.h>

namespace {

using Outcome = net::ConnectAnswer::Outcome;

TEST(ProxyTunnel, ConnectRequestNamesTheTargetWithItsPort) {
  EXPECT_EQ(net::BuildConnectRequest("example.com", 443),
            "CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n"
            "User-Agent: AutoupdateVindoran\r\n\r\n");
  EXPECT_EQ(net::BuildConnectRequest("::1", 8443).substr(0, 30),
            "CONNECT [::1]:8443 HTTP/1.1\r\nH");
}

TEST(ProxyTunnel, AnswersDecideTheTunnel) {
  struct Case {
    const char* answer;
    Outcome outcome;
    const char* text;
  } cases[] = {
      {"HTTP/1.1 200 Connection established\r\n\r\n", Outcome::kEstablished,
       "HTTP/1.1 200 Connection established"},
      // No body follows a 2xx to CONNECT, whatever the headers claim.
      {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n", Outcome::kEstablished, "HTTP/1.0 200 OK"},
      {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", Outcome::kLogonNeeded,
       "HTTP/1.1 407 Proxy Authentication Required"},
      {"HTTP/1.1 403 Forbidden\r\nContent-Length: 3\r\n\r\nno!", Outcome::kRefused,
       "HTTP/1.1 403 Forbidden"},
      {"HTTP/1.1 502 Bad Gateway\r\n\r\n", Outcome::kRefused, "HTTP/1.1 502 Bad Gateway"},
      {"SSH-2.0-OpenSSH\r\n\r\n", Outcome::kRefused, nullptr},
      {"HTTP/1.1 200 OK\r\n", Outcome::kPending, ""},
  };
  for (const Case& c : cases) {
    net::ConnectAnswer answer;
    answer.Feed(c.answer);
    EXPECT_EQ(answer.outcome(), c.outcome) << c.answer;
    if (c.text)
      EXPECT_EQ(answer.Text(), c.text) << c.answer;
    else
      EXPECT_FALSE(answer.Text().empty()) << c.answer;
  }
}

TEST(ProxyTunnel, BytesAfterTheHeadBelongToTheTunnelAndPiecesMayBeSmall) {
  const std::string answer = "HTTP/1.1 200 Connection established\r\nVia: p\r\n\r\n";
  const std::string wire = answer + "\x16\x03\x01";
  net::ConnectAnswer reader;
  size_t taken = 0;
  // One byte at a time, as a slow proxy could send it.
  while (taken < wire.size() && reader.outcome() == Outcome::kPending)
    taken += reader.Feed(std::string_view(wire).substr(taken, 1));
  EXPECT_EQ(reader.outcome(), Outcome::kEstablished);
  EXPECT_EQ(taken, answer.size());
  EXPECT_EQ(reader.Feed(std::string_view(wire).substr(taken)), 0u);
}

TEST(ProxyTunnel, A407ListsTheSchemesTheProxyOffers) {
  net::ConnectAnswer answer;
  answer.Feed(
      "HTTP/1.1 407 Proxy Authentication Required\r\n"
      "Proxy-Authenticate: Negotiate\r\nproxy-authenticate: NTLM\r\n"
      "Proxy-Authenticate: Basic realm=\"corp\"\r\nWWW-Authenticate: Digest x\r\n\r\n");
  ASSERT_EQ(answer.outcome(), Outcome::kLogonNeeded);
  EXPECT_EQ(answer.Schemes(), (std::vector<std::string>{"Negotiate", "NTLM", "Basic"}));
}

TEST(ProxyTunnel, AProxyThatClosesEarlyRefusesTheTunnel) {
  net::ConnectAnswer answer;
  answer.Feed("HTTP/1.1 20");
  answer.Finish();
  EXPECT_EQ(answer.outcome(), Outcome::kRefused);
  EXPECT_FALSE(answer.Text().empty());
}

TEST(ProxyTunnel, TheLogonTextNamesTheProxy) {
  EXPECT_EQ(net::ProxyLogonText({"proxy.lan", 3128}),
            L"M\u00e1y ch\u1ee7 proxy proxy.lan:3128 y\u00eau c\u1ea7u \u0111\u0103ng nh\u1eadp");
}

}  // namespace
