#include "http/http_request.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpRequest, PlainUtf8AndRangeRequestsCarryOnlyTheirHeaders) {
  net::Url url{"127.0.0.1", 18080, "/a%20b?x=1"};
  EXPECT_EQ(net::BuildRequest("GET", url, {}),
            "GET /a%20b?x=1 HTTP/1.1\r\n"
            "Host: 127.0.0.1:18080\r\n"
            "User-Agent: AutoupdateVindoran\r\n\r\n");
  url.port = 80;
  EXPECT_EQ(net::BuildRequest("HEAD", url, {true}),
            "HEAD /a%20b?x=1 HTTP/1.1\r\n"
            "Host: 127.0.0.1\r\n"
            "User-Agent: AutoupdateVindoran\r\n"
            "Accept-Charset: utf-8\r\n"
            "Accept-Encoding: utf-8\r\n\r\n");
  // Caches revalidate with max-age=0; no-cache and Pragma would make them fetch the whole file.
  EXPECT_EQ(net::BuildRequest("GET", url, {false, true}),
            "GET /a%20b?x=1 HTTP/1.1\r\n"
            "Host: 127.0.0.1\r\n"
            "User-Agent: AutoupdateVindoran\r\n"
            "Cache-Control: max-age=0\r\n\r\n");
  // The last byte is inclusive: one byte at 0 is "0-0"; the top of 64 bits still fits.
  struct Case {
    net::ByteRange range;
    const char* header;
  } cases[] = {
      {{0, 1}, "Range: bytes=0-0\r\n"},
      {{1000, 24}, "Range: bytes=1000-1023\r\n"},
      {{4294967296, 4294967296}, "Range: bytes=4294967296-8589934591\r\n"},
      {{1, UINT64_MAX}, "Range: bytes=1-18446744073709551615\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(net::BuildRequest("GET", url, {}, c.range),
              std::string("GET /a%20b?x=1 HTTP/1.1\r\n"
                          "Host: 127.0.0.1\r\n"
                          "User-Agent: AutoupdateVindoran\r\n") +
                  c.header + "\r\n");
}

TEST(HttpRequest, ToAProxyTheRequestLineCarriesTheWholeAddress) {
  struct Case {
    net::Url url;
    const char* expected;
  } cases[] = {
      {{"h.example", 8080, "/p?q"},
       "GET http://h.example:8080/p?q HTTP/1.1\r\nHost: h.example:8080\r\n"},
      {{"h.example", 80, "/"}, "GET http://h.example/ HTTP/1.1\r\nHost: h.example\r\n"},
      {{"::1", 81, "/x"}, "GET http://[::1]:81/x HTTP/1.1\r\nHost: [::1]:81\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(net::BuildRequest("GET", c.url, {}, std::nullopt, true),
              std::string(c.expected) + "User-Agent: AutoupdateVindoran\r\n\r\n");
  // The answer to a proxy's logon goes among the headers.
  EXPECT_EQ(net::BuildRequest("HEAD", {"h.example", 80, "/"}, {}, net::ByteRange{0, 2}, true,
                              "Proxy-Authorization: NTLM AAEC\r\n"),
            "HEAD http://h.example/ HTTP/1.1\r\nHost: h.example\r\n"
            "User-Agent: AutoupdateVindoran\r\nProxy-Authorization: NTLM AAEC\r\n"
            "Range: bytes=0-1\r\n\r\n");
}

}  // namespace
