#include "net/http_request.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpRequest, PlainAndUtf8RequestsCarryOnlyTheirHeaders) {
  net::Url url{"127.0.0.1", 18080, "/a%20b?x=1"};
  EXPECT_EQ(net::BuildRequest("GET", url, false),
            "GET /a%20b?x=1 HTTP/1.1\r\n"
            "Host: 127.0.0.1:18080\r\n"
            "User-Agent: AutoupdateVindoran\r\n"
            "Connection: close\r\n\r\n");
  url.port = 80;
  EXPECT_EQ(net::BuildRequest("HEAD", url, true),
            "HEAD /a%20b?x=1 HTTP/1.1\r\n"
            "Host: 127.0.0.1\r\n"
            "User-Agent: AutoupdateVindoran\r\n"
            "Accept-Charset: utf-8\r\n"
            "Accept-Encoding: utf-8\r\n"
            "Connection: close\r\n\r\n");
}

}  // namespace
