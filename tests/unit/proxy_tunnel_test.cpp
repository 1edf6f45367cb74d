#include "proxy/proxy_tunnel.h"

#include <gtest/gtest.h>

namespace {

using Outcome = net::ConnectAnswer::Outcome;

TEST(ProxyTunnel, ConnectRequestNamesTheTargetWithItsPort) {
  EXPECT_EQ(net::BuildConnectRequest("example.com", 443),
            "CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n"
            "User-Agent: AutoupdateVindoran\r\n\r\n");
  EXPECT_EQ(net::BuildConnectRequest("::1", 8443).substr(0, 30),
            "CONNECT [::1]:8443 HTTP/1.1\r\nH");
  EXPECT_EQ(net::BuildConnectRequest("example.com", 443, "Proxy-Authorization: NTLM AAEC\r\n"),
            "CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n"
            "User-Agent: AutoupdateVindoran\r\nProxy-Authorization: NTLM AAEC\r\n\r\n");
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

// A 407's body is read to its end, so that the next round can go on the
// same connection, and only then.
TEST(ProxyTunnel, A407IsReadToItsEndToKeepTheConnection) {
  const std::string head =
      "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM\r\n";
  struct Case {
    std::string answer;
    bool kept;
  } cases[] = {
      {head + "Content-Length: 5\r\n\r\nlogon", true},
      {head + "Transfer-Encoding: chunked\r\n\r\n2\r\nno\r\n0\r\n\r\n", true},
      {head + "Content-Length: 0\r\n\r\n", true},
      {head + "Content-Length: 5\r\nConnection: close\r\n\r\nlogon", false},
      {"HTTP/1.0 407 Logon\r\nProxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n", false},
      // Framed by the close: nothing of the connection is left to keep.
      {head + "\r\nlogon", false},
      {head + "Content-Length: 65537\r\n\r\n" + std::string(65537, 'x'), false},
  };
  for (const Case& c : cases) {
    net::ConnectAnswer answer;
    size_t taken = 0;
    // In uneven pieces, as a proxy's answer may come.
    while (taken < c.answer.size() &&
           (answer.outcome() == Outcome::kPending || answer.BodyPending()))
      taken += answer.Feed(std::string_view(c.answer).substr(taken, 7));
    if (answer.BodyPending()) answer.Finish();
    EXPECT_EQ(answer.outcome(), Outcome::kLogonNeeded) << c.answer.substr(0, 120);
    EXPECT_EQ(answer.ConnectionKept(), c.kept) << c.answer.substr(0, 120);
    EXPECT_FALSE(answer.BodyPending());
  }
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
