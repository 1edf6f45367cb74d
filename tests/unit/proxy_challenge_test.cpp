#include "proxy/proxy_challenge.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using net::LogonScheme;
using Headers = std::vector<std::pair<std::string, std::string>>;

net::ResponseHead Head407(Headers headers) {
  net::ResponseHead head;
  head.status = 407;
  head.statusLine = "HTTP/1.1 407 Proxy Authentication Required";
  head.headers = std::move(headers);
  return head;
}

std::string Listed(const std::vector<net::AuthChallenge>& challenges) {
  std::string text;
  for (const auto& c : challenges) text += "[" + c.scheme + "|" + c.data + "]";
  return text;
}

TEST(ProxyChallenge, EveryChallengeOfEveryHeaderIsRead) {
  struct Case {
    Headers headers;
    const char* listed;
  } cases[] = {
      {{{"Proxy-Authenticate", "Negotiate"}, {"proxy-authenticate", "NTLM"}},
       "[Negotiate|][NTLM|]"},
      {{{"Proxy-Authenticate", "Negotiate, NTLM,Basic realm=\"corp\""}},
       "[Negotiate|][NTLM|][Basic|realm=\"corp\"]"},
      // Commas inside a quoted value, and parameters after a comma, stay with their challenge.
      {{{"Proxy-Authenticate", "Basic realm=\"a, \\\"b\\\"\", charset=\"UTF-8\", NTLM"}},
       "[Basic|realm=\"a, \\\"b\\\"\", charset=\"UTF-8\"][NTLM|]"},
      {{{"Proxy-Authenticate", "Digest realm = x, qop=\"auth\""}},
       "[Digest|realm = x, qop=\"auth\"]"},
      // A token keeps its padding; empty members are passed over.
      {{{"Proxy-Authenticate", " ,NTLM   TlRMTVNTUAACAAAA== , "}}, "[NTLM|TlRMTVNTUAACAAAA==]"},
      // A scheme is a token: a quote makes it none.
      {{{"Proxy-Authenticate", "Negotiate, NTLM\"a, b\", Basic"}}, "[Negotiate|][Basic|]"},
      // Only the proxy's challenges count.
      {{{"WWW-Authenticate", "NTLM"}, {"Proxy-Authenticate-Info", "x"}}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Listed(net::ProxyChallenges(Head407(c.headers))), c.listed) << c.listed;
}

TEST(ProxyChallenge, TheFirstRoundChoosesNegotiateOverNtlmAndNothingElse) {
  struct Case {
    const char* offered;
    bool answered;
    LogonScheme scheme;
  } cases[] = {
      {"NTLM, Negotiate", true, LogonScheme::kNegotiate},
      {"Basic realm=\"x\", ntlm", true, LogonScheme::kNtlm},
      {"NEGOTIATE", true, LogonScheme::kNegotiate},
      {"Basic realm=\"x\"", false, {}},
      {"Digest realm=\"x\", nonce=\"1\"", false, {}},
      {"Kerberos", false, {}},
      {"NTLMv2", false, {}},
  };
  for (const Case& c : cases) {
    net::ProxyLogonRounds rounds;
    EXPECT_EQ(rounds.Take(Head407({{"Proxy-Authenticate", c.offered}})), c.answered) << c.offered;
    if (c.answered) {
      EXPECT_EQ(rounds.scheme(), c.scheme) << c.offered;
      EXPECT_EQ(rounds.serverToken(), "") << c.offered;
    }
  }
  net::ProxyLogonRounds none;
  EXPECT_FALSE(none.Take(Head407({})));
}

TEST(ProxyChallenge, LaterRoundsTakeTheChosenSchemesToken) {
  struct Case {
    const char* second;  // the proxy's 407 after our first answer
    bool answered;
    const char* token;
  } cases[] = {
      {"NTLM TlRMTVNTUAACAAAA", true, "NTLMSSP\0\x02\0\0\0"},
      {"ntlm   AAEC", true, "\0\x01\x02"},
      {"Basic realm=\"x\", NTLM AAEC", true, "\0\x01\x02"},
      // A bare scheme again: the proxy refused our answer.
      {"NTLM", false, nullptr},
      {"Negotiate AAEC", false, nullptr},  // not the scheme chosen
      {"NTLM AAE", false, nullptr},        // not base64
      {"NTLM AA EC", false, nullptr},
  };
  for (const Case& c : cases) {
    net::ProxyLogonRounds rounds;
    ASSERT_TRUE(rounds.Take(Head407({{"Proxy-Authenticate", "NTLM"}})));
    EXPECT_EQ(rounds.Take(Head407({{"Proxy-Authenticate", c.second}})), c.answered) << c.second;
    if (c.answered) {
      const size_t length = std::string(c.second).find("AAEC") != std::string::npos ? 3 : 12;
      EXPECT_EQ(rounds.serverToken(), std::string(c.token, length)) << c.second;
    } else {
      // Once failed, the exchange stays over.
      EXPECT_FALSE(rounds.Take(Head407({{"Proxy-Authenticate", "NTLM AAEC"}})));
    }
  }
}

TEST(ProxyChallenge, AFewRoundsAtMost) {
  net::ProxyLogonRounds rounds;
  ASSERT_TRUE(rounds.Take(Head407({{"Proxy-Authenticate", "Negotiate"}})));
  int answered = 1;
  while (rounds.Take(Head407({{"Proxy-Authenticate", "Negotiate AAEC"}}))) ++answered;
  EXPECT_EQ(answered, net::ProxyLogonRounds::kMostRounds);
}

TEST(ProxyChallenge, TheAnswerLineCarriesTheTokenInBase64) {
  EXPECT_EQ(net::ProxyAuthorizationLine(LogonScheme::kNtlm, std::string("NTLMSSP\0\x01", 9)),
            "Proxy-Authorization: NTLM TlRMTVNTUAAB\r\n");
  EXPECT_EQ(net::ProxyAuthorizationLine(LogonScheme::kNegotiate, "\x60\x28"),
            "Proxy-Authorization: Negotiate YCg=\r\n");
}

}  // namespace
