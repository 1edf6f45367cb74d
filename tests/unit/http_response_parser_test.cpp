#include "http/http_response_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using net::HttpResponseParser;
using State = HttpResponseParser::State;

struct Outcome {
  State state = State::kHead;
  int status = 0;
  std::int64_t contentLength = -1;
  bool chunked = false;
  std::string body;
  std::string error;
  size_t leftover = 0;  // bytes not consumed once the response was complete (not kept on failure)

  bool operator==(const Outcome& o) const {
    return state == o.state && status == o.status && contentLength == o.contentLength &&
           chunked == o.chunked && body == o.body && error == o.error && leftover == o.leftover;
  }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "state " << static_cast<int>(o.state) << ", status " << o.status << ", length "
             << o.contentLength << ", body \"" << o.body << "\", error \"" << o.error
             << "\", leftover " << o.leftover;
}

// Feeds `wire` in pieces of `pieceSize` bytes (0: all at once), each in its
// own exactly sized allocation, then ends the connection if `close`.
Outcome Parse(const std::string& wire, bool headRequest, size_t pieceSize, bool close,
              size_t maxHead = HttpResponseParser::kDefaultMaxHeadBytes) {
  HttpResponseParser parser(headRequest, maxHead);
  Outcome out;
  size_t step = pieceSize ? pieceSize : (wire.empty() ? 1 : wire.size());
  for (size_t at = 0; at < wire.size(); at += step) {
    size_t n = std::min(step, wire.size() - at);
    std::unique_ptr<char[]> piece(new char[n]);
    std::copy_n(wire.data() + at, n, piece.get());
    std::string_view rest(piece.get(), n);
    while (!rest.empty()) {
      if (parser.state() != State::kHead && parser.state() != State::kBody) {
        out.leftover += rest.size();
        break;
      }
      HttpResponseParser::Step s = parser.Feed(rest);
      EXPECT_GE(s.consumed, 1u) << "no progress";
      if (s.consumed == 0) return out;
      // Body bytes are views into what was fed, never beyond it.
      if (!s.body.empty()) {
        EXPECT_GE(s.body.data(), rest.data());
        EXPECT_LE(s.body.data() + s.body.size(), rest.data() + s.consumed);
      }
      out.body.append(s.body);
      rest.remove_prefix(s.consumed);
    }
  }
  if (close) parser.Finish();
  out.state = parser.state();
  out.error = parser.error();
  if (out.state == State::kFailed) out.leftover = 0;  // depends on where the fault was seen
  if (parser.HasHead()) {
    out.status = parser.head().status;
    out.contentLength = parser.head().contentLength;
    out.chunked = parser.head().chunked;
  }
  return out;
}

struct GoodCase {
  const char* name;
  std::string wire;
  bool headRequest;
  bool close;
  int status;
  std::int64_t contentLength;
  std::string body;
  size_t leftover;
};

const GoodCase kGood[] = {
    {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, false, 200, 5, "hello",
     0},
    {"length then extra bytes", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", false,
     false, 200, 5, "hello", 5},
    {"empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, false, 200, 0, "", 0},
    {"names in any case, equal duplicates",
     "HTTP/1.1 200 OK\r\ncontent-LENGTH: 3\r\nContent-Length:3\r\nContent-Length: 3 , 3\r\n\r\nabc",
     false, false, 200, 3, "abc", 0},
    {"head with a big length", "HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n", true, false,
     200, 3000000000, "", 0},
    {"head without length", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", true, false, 200, -1, "", 0},
    {"204 has no body", "HTTP/1.1 204 No Content\r\n\r\n", false, false, 204, -1, "", 0},
    {"304 has no body whatever its length",
     "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", false, false, 304, 10, "", 0},
    {"interim 100 then the answer",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: x\r\n\r\n"
     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
     false, false, 200, 2, "ok", 0},
    {"chunked with extensions and trailers",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
     "5;name=value\r\nhello\r\n6 ; x=\"y\"\r\n world\r\nA\r\n0123456789\r\n0\r\nExpires: "
     "never\r\nX-Sum: 1\r\n\r\n",
     false, false, 200, -1, "hello world0123456789", 0},
    {"chunked overrides a length",
     "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: "
     "Chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
     false, false, 200, -1, "ab", 0},
    {"until close", "HTTP/1.0 200 OK\r\n\r\nabc\r\ndef", false, true, 200, -1, "abc\r\ndef", 0},
    {"until close, nothing", "HTTP/1.1 200 OK\r\n\r\n", false, true, 200, -1, "", 0},
    {"identity alone: until close, whatever the length",
     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: Identity\r\n\r\nabc\r\ndef", false,
     true, 200, -1, "abc\r\ndef", 0},
    {"folded header lines",
     "HTTP/1.1 200 OK\r\nX-Long: one\r\n two\r\n\tthree\r\nContent-Length:\r\n  2\r\n\r\nok", false,
     false, 200, 2, "ok", 0},
    {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", false, false, 200, 2, "hi", 0},
    {"status without reason", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx", false, false, 200, 1,
     "x", 0},
    {"error status with body", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", false,
     false, 404, 4, "nope", 0},
    {"binary body", std::string("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n\0\r\n\xff", 42),
     false, false, 200, 4, std::string("\0\r\n\xff", 4), 0},
};

TEST(HttpResponseParser, ReadsWellFormedResponses) {
  for (const GoodCase& c : kGood) {
    Outcome expected;
    expected.state = State::kComplete;
    expected.status = c.status;
    expected.contentLength = c.contentLength;
    expected.chunked = c.wire.find("hunked") != std::string::npos;
    expected.body = c.body;
    expected.leftover = c.leftover;
    EXPECT_EQ(Parse(c.wire, c.headRequest, 0, c.close), expected) << c.name;
  }
}

TEST(HttpResponseParser, KeepsHeadersAndConnectionClose) {
  HttpResponseParser parser(true);
  parser.Feed("HTTP/1.1 200 OK\r\nServer:  nginx \r\nConnection: keep-alive, Close\r\n\r\n");
  ASSERT_EQ(parser.state(), State::kComplete);
  EXPECT_TRUE(parser.head().connectionClose);
  EXPECT_EQ(parser.head().statusLine, "HTTP/1.1 200 OK");
  ASSERT_NE(parser.head().Find("SERVER"), nullptr);
  EXPECT_EQ(*parser.head().Find("SERVER"), "nginx");
  EXPECT_EQ(parser.head().Find("Content-Length"), nullptr);
}

TEST(HttpResponseParser, JoinsFoldedLinesToTheValueAbove) {
  HttpResponseParser parser(true);
  parser.Feed(
      "HTTP/1.1 200 OK\r\nServer: nginx \r\n \t(Debian) \r\nX-Empty:\r\n \r\n\tlater\r\n"
      "Connection: keep-alive,\r\n close\r\n\r\n");
  ASSERT_EQ(parser.state(), State::kComplete);
  ASSERT_NE(parser.head().Find("Server"), nullptr);
  EXPECT_EQ(*parser.head().Find("Server"), "nginx (Debian)");
  ASSERT_NE(parser.head().Find("X-Empty"), nullptr);
  EXPECT_EQ(*parser.head().Find("X-Empty"), "later");
  EXPECT_TRUE(parser.head().connectionClose);
  EXPECT_EQ(parser.head().headers.size(), 3u);
}

TEST(HttpResponseParser, TellsWhetherTheConnectionCarriesAnotherRequest) {
  struct Case {
    const char* name;
    std::string wire;
    bool headRequest;
    bool close;
    bool reusable;
  } cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, false, true},
      {"chunked", "HTTP/1.1 206 Partial Content\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       false, false, true},
      {"head without length", "HTTP/1.1 200 OK\r\n\r\n", true, false, true},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, false, true},
      {"after an interim answer",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"
       "Content-Length: 0\r\n\r\n",
       false, false, true},
      {"ended by the close", "HTTP/1.1 200 OK\r\n\r\nabc", false, true, false},
      {"identity: ended by the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\nabc",
       false, true, false},
      {"asks for the close",
       "HTTP/1.1 200 OK\r\nConnection: Keep-Alive, close\r\n"
       "Content-Length: 0\r\n\r\n",
       true, false, false},
      {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false, false, false},
      {"body not over", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nok", false, false, false},
      {"body cut", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nok", false, true, false},
  };
  for (const Case& c : cases) {
    HttpResponseParser parser(c.headRequest);
    std::string_view rest(c.wire);
    while (!rest.empty() && parser.state() != State::kComplete && parser.state() != State::kFailed)
      rest.remove_prefix(parser.Feed(rest).consumed);
    if (c.close) parser.Finish();
    EXPECT_EQ(parser.ConnectionReusable(), c.reusable) << c.name;
  }
}

struct BadCase {
  std::string wire;
  bool close;
  const char* error;
};

const std::string kOk = "HTTP/1.1 200 OK\r\n";
const std::string kChunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";
const char kBadStatus[] = "The response does not begin with a valid HTTP status line";
const char kBadHeader[] = "A header line of the response is malformed";
const char kBadLength[] = "The response has an invalid Content-Length";
const char kBadCoding[] = "The response uses an unsupported Transfer-Encoding";
const char kBadChunk[] = "A chunk size line of the response is malformed";
const char kBigChunk[] = "A chunk size of the response is too large";
const char kNoChunkEnd[] = "Chunk data of the response is not followed by a line end";
const char kShortBody[] = "The connection was closed before the whole response body arrived";

const BadCase kBad[] = {
    {"HTTP/1.1 20 OK\r\n", false, kBadStatus},
    {"HTTP/2 200 OK\r\n", false, kBadStatus},
    {"HTTP/2.0 200 OK\r\n", false, kBadStatus},
    {"HTTP/1.1 200OK\r\n", false, kBadStatus},
    {"HTTP/1.1  200 OK\r\n", false, kBadStatus},
    {"http/1.1 200 OK\r\n", false, kBadStatus},
    {"HTTP/1.1 099 Low\r\n", false, kBadStatus},
    {"HTTP/1.1 600 High\r\n", false, kBadStatus},
    {"HTTP/1.1 2x0 OK\r\n", false, kBadStatus},
    {"HTTP/1.1 200 O\x01K\r\n", false, kBadStatus},
    {"\r\n", false, kBadStatus},
    {"<html>\n", false, kBadStatus},
    {kOk + "No colon\r\n", false, kBadHeader},
    {kOk + ": empty name\r\n", false, kBadHeader},
    {kOk + "Content-Length : 5\r\n", false, kBadHeader},
    {kOk + "Na(me: v\r\n", false, kBadHeader},
    {kOk + "X: a\rb\r\n", false, kBadHeader},
    {kOk + " folded, but under no header\r\n", false, kBadHeader},
    {kOk + "X: a\r\n fold\x7f\r\n", false, kBadHeader},
    {kOk + "Content-Length: abc\r\n\r\n", false, kBadLength},
    {kOk + "Content-Length: -1\r\n\r\n", false, kBadLength},
    {kOk + "Content-Length: +1\r\n\r\n", false, kBadLength},
    {kOk + "Content-Length: 0x10\r\n\r\n", false, kBadLength},
    {kOk + "Content-Length: 1 2\r\n\r\n", false, kBadLength},
    {kOk + "Content-Length:\r\n\r\n", false, kBadLength},
    {kOk + "Content-Length: 9223372036854775808\r\n\r\n", false, kBadLength},
    {kOk + "Content-Length: 99999999999999999999999\r\n\r\n", false, kBadLength},
    {kOk + "Content-Length: 3\r\nContent-Length: 4\r\n\r\n", false, kBadLength},
    {kOk + "Content-Length: 3, 4\r\n\r\n", false, kBadLength},
    {kOk + "Content-Length: 3\r\n 4\r\n\r\n", false, kBadLength},
    {kOk + "Transfer-Encoding: gzip\r\n\r\n", false, kBadCoding},
    {kOk + "Transfer-Encoding: identity, gzip\r\n\r\n", false, kBadCoding},
    {kOk + "Transfer-Encoding:\r\n\r\n", false, kBadCoding},
    {kOk + "Transfer-Encoding: gzip, chunked\r\n\r\n", false, kBadCoding},
    {kOk + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", false, kBadCoding},
    {kChunked + "G\r\n", false, kBadChunk},
    {kChunked + "\r\n", false, kBadChunk},
    {kChunked + "-1\r\n", false, kBadChunk},
    {kChunked + " 5\r\n", false, kBadChunk},
    {kChunked + "5 x\r\n", false, kBadChunk},
    {kChunked + "0x5\r\n", false, kBadChunk},
    {kChunked + "8000000000000000\r\n", false, kBigChunk},
    {kChunked + "FFFFFFFFFFFFFFFFFFFF\r\n", false, kBigChunk},
    {kChunked + "5\r\nhelloX\r\n0\r\n\r\n", false, kNoChunkEnd},
    {kChunked + "5\r\nhello\r\r\n0\r\n\r\n", false, kNoChunkEnd},
    {kChunked + "5\r\nhello0\r\n\r\n", false, kNoChunkEnd},
    {kChunked + "0\r\nnot a trailer\r\n\r\n", false, "A trailer line of the response is malformed"},
    {kChunked + "5;" + std::string(70000, 'e') + "\r\n", false,
     "A chunk size line of the response is too long"},
    {kOk + "X: " + std::string(70000, 'v') + "\r\n\r\n", false,
     "The response headers are too large"},
    {kOk + "Content-Length: 10\r\n\r\nhello", true, kShortBody},
    {kChunked + "5\r\nhello\r\n", true, kShortBody},
    {kChunked + "5\r\nhel", true, kShortBody},
    {kChunked + "5\r\nhello\r\n0\r\n", true, kShortBody},
    {"HTTP/1.1 200 OK\r\nContent-Len", true,
     "The connection was closed before the response headers were complete"},
    {"", true, "The connection was closed without a response"},
};

TEST(HttpResponseParser, RejectsMalformedResponsesWithAReason) {
  for (const BadCase& c : kBad) {
    Outcome out = Parse(c.wire, false, 0, c.close);
    EXPECT_EQ(out.state, State::kFailed) << c.wire.substr(0, 80);
    EXPECT_EQ(out.error, c.error) << c.wire.substr(0, 80);
  }
}

TEST(HttpResponseParser, HeadBlockLimitCountsEveryByte) {
  std::string wire = kOk + "Content-Length: 0\r\n\r\n";
  EXPECT_EQ(Parse(wire, false, 0, false, wire.size()).state, State::kComplete);
  EXPECT_EQ(Parse(wire, false, 0, false, wire.size() - 1).state, State::kFailed);
}

TEST(HttpResponseParser, AnySplitOfTheInputGivesTheSameOutcome) {
  auto check = [](const std::string& wire, bool headRequest, bool close) {
    Outcome whole = Parse(wire, headRequest, 0, close);
    for (size_t piece : {1, 2, 3, 7, 64})
      EXPECT_EQ(Parse(wire, headRequest, piece, close), whole)
          << wire.substr(0, 80) << " in pieces of " << piece;
  };
  for (const GoodCase& c : kGood) check(c.wire, c.headRequest, c.close);
  for (const BadCase& c : kBad) check(c.wire, false, c.close);
}

TEST(HttpResponseParser, NothingMoreIsTakenOnceFinal) {
  HttpResponseParser parser(false);
  HttpResponseParser::Step s = parser.Feed("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nxy");
  EXPECT_EQ(s.body, "x");
  EXPECT_EQ(parser.state(), State::kComplete);
  EXPECT_EQ(parser.Feed("more").consumed, 0u);
  parser.Finish();
  EXPECT_EQ(parser.state(), State::kComplete);

  HttpResponseParser failed(false);
  failed.Feed("garbage\r\n");
  EXPECT_EQ(failed.Feed("HTTP/1.1 200 OK\r\n").consumed, 0u);
  EXPECT_EQ(failed.state(), State::kFailed);
}

}  // namespace
