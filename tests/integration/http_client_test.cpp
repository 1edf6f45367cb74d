// The client against nginx and the fault server on loopback.
#include "client/http_client.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "http/content_range.h"
#include "http/http_request.h"
#include "http/url.h"
#include "root_store.h"
#include "servers.h"
#include "win/strings.h"

namespace {

using itest::FaultUrl;
using itest::NginxUrl;
using itest::Pattern;

std::string Utf8(const std::wstring& text) { return win::WideToUtf8(text); }

// Runs one request; returns the error text it threw ("" when none).
std::wstring ErrorOf(net::HttpClient& client, const std::wstring& url, bool get,
                     net::StringSink* sink = nullptr) {
  // Get must have a sink to write to. When the caller passes none, the body lands here and is
  // dropped on return.
  net::StringSink unused;
  try {
    if (get)
      client.Get(url, sink ? *sink : unused);
    else
      client.Head(url);
  } catch (const win::Error& e) {
    // An error without text gets a placeholder, because callers read L"" as success; returned as
    // it is, such a failure would look like a request that worked.
    return e.text().empty() ? L"(empty error text)" : e.text();
  }
  return L"";
}
std::wstring GetError(net::HttpClient& client, const std::wstring& url,
                      net::StringSink* sink = nullptr) {
  return ErrorOf(client, url, true, sink);
}
std::wstring HeadError(net::HttpClient& client, const std::wstring& url) {
  return ErrorOf(client, url, false);
}

// Gives each test a client of its own, so no connection, status or timeout carries over from one
// test to the next.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = net::MakeHttpClient();
    // Both limits are 5 s unless a test sets its own. The timeout tests lower them so that they
    // end in about a second.
    client_->SetConnectTimeout(5000);
    client_->SetReadTimeout(5000);
  }
  std::unique_ptr<net::HttpClient> client_;
};

TEST_F(HttpClientTest, StatusesOutside2xxAreErrorsNamedByTheirStatusLine) {
  itest::MakeWwwFolder("itest/folder");
  struct Case {
    std::wstring url;
    bool get;
    int status;
    const wchar_t* text;
  } cases[] = {
      {NginxUrl(L"/itest/no-such-file.txt"), true, 404, L"HTTP/1.1 404 Not Found"},
      {NginxUrl(L"/itest/no-such-file.txt"), false, 404, L"HTTP/1.1 404 Not Found"},
      {NginxUrl(L"/itest/folder"), true, 301, L"HTTP/1.1 301 Moved Permanently"},  // not followed
      {FaultUrl(L"/redirect"), true, 302, L"HTTP/1.1 302 Found"},
      {FaultUrl(L"/redirect"), false, 302, L"HTTP/1.1 302 Found"},
      {FaultUrl(L"/status/500"), true, 500, L"HTTP/1.1 500 Internal Server Error"},
      {FaultUrl(L"/status/101"), true, 101, L"HTTP/1.1 101 Switching Protocols"},
  };
  for (const Case& c : cases) {
    // A new sink for each case: bytes left from an earlier one would spoil the check below that
    // nothing was written.
    net::StringSink sink;
    // Only HttpError is caught, so a failure of another type ends the test instead of passing for
    // a status error.
    try {
      if (c.get)
        client_->Get(c.url, sink);
      else
        client_->Head(c.url);
      ADD_FAILURE() << Utf8(c.url) << " did not fail";
    } catch (const net::HttpError& e) {
      EXPECT_EQ(e.status(), c.status) << Utf8(c.url);
      EXPECT_EQ(e.text(), c.text) << Utf8(c.url);
    }
    // The status and its line must still be readable from the client after the throw, not just
    // from the exception.
    EXPECT_EQ(client_->ResponseCode(), c.status) << Utf8(c.url);
    EXPECT_EQ(client_->StatusLine(), c.text) << Utf8(c.url);
    // The answer's own body, such as an error page, must not reach the caller's sink.
    EXPECT_EQ(sink.bytes, "") << Utf8(c.url);
  }
}

TEST_F(HttpClientTest, UnusableAddressesFailWithTheReason) {
  const itest::ClosedPort closed;
  struct Case {
    std::wstring url;
    std::wstring text;
  } cases[] = {
      {itest::FaultPortUrl(L"ftp://127.0.0.1", L"/zero"), L"Unsupported URL scheme: ftp"},
      {L"http://127.0.0.1:" + std::to_wstring(closed.port()) + L"/x",
       win::SystemErrorText(WSAECONNREFUSED)},
  };
  for (const Case& c : cases) {
    for (bool get : {false, true}) {
      EXPECT_EQ(ErrorOf(*client_, c.url, get), c.text) << Utf8(c.url);
      EXPECT_EQ(client_->ResponseCode(), 0) << Utf8(c.url);
    }
  }
}

TEST_F(HttpClientTest, IPv6AddressesAreNeverTried) {
  // Something does listen on [::1]: a client that tried IPv6 would get through.
  itest::Ipv6Listener listener;
  const std::wstring url = L"http://[::1]:" + std::to_wstring(listener.port()) + L"/";
  for (bool get : {false, true}) {
    // A name with no IPv4 address: the resolver finds nothing.
    EXPECT_EQ(ErrorOf(*client_, url, get), win::SystemErrorText(WSAHOST_NOT_FOUND));
    EXPECT_EQ(client_->ResponseCode(), 0);
  }
  EXPECT_FALSE(listener.Connected());
}

TEST_F(HttpClientTest, AnUnansweredConnectHitsTheConnectTimeout) {
  itest::UnansweringPort unanswering;
  client_->SetConnectTimeout(1000);
  EXPECT_EQ(GetError(*client_, L"http://127.0.0.1:" + std::to_wstring(unanswering.port()) + L"/"),
            win::SystemErrorText(WSAETIMEDOUT));
  EXPECT_EQ(client_->ResponseCode(), 0);
}

TEST_F(HttpClientTest, BodiesOfEveryFramingArriveWhole) {
  // 3145735 bytes: three whole MiB and 7 more, so the size is no multiple of a round buffer size
  // and the last piece is a short one.
  const size_t kFileSize = 3 * 1024 * 1024 + 7;
  itest::PutWwwFile("itest/pattern.bin", Pattern(0, kFileSize));
  itest::PutWwwFile("itest/empty.bin", "");
  struct Case {
    std::wstring url;
    size_t size;
    // What ContentLength() gives after a GET, with -1 for an unknown length. It can differ from
    // the HEAD answer for the same address: /announce/3000000000 gives 16 here and 3000000000 in
    // the HEAD test below.
    std::int64_t contentLength;
  } cases[] = {
      {NginxUrl(L"/itest/pattern.bin"), kFileSize, static_cast<std::int64_t>(kFileSize)},
      {NginxUrl(L"/itest/empty.bin"), 0, 0},
      {FaultUrl(L"/pattern/100000"), 100000, 100000},
      {FaultUrl(L"/chunked/100000"), 100000, -1},
      {FaultUrl(L"/nolength/100000"), 100000, -1},
      {FaultUrl(L"/identity/100000"), 100000, -1},
      {FaultUrl(L"/long/100/300"), 300, 300},  // more than HEAD announced
      {FaultUrl(L"/announce/3000000000"), 16, 16},
      {FaultUrl(L"/head204/x"), 0, -1},
  };
  for (const Case& c : cases) {
    net::StringSink sink;
    std::vector<std::int64_t> reports;
    // The hook refers to this pass's `reports`. Each pass sets a new hook before its request, so
    // the one left from the pass before is not called once its vector is gone.
    client_->OnWork([&](std::int64_t soFar) { reports.push_back(soFar); });
    EXPECT_EQ(GetError(*client_, c.url, &sink), L"") << Utf8(c.url);
    EXPECT_EQ(client_->ContentLength(), c.contentLength) << Utf8(c.url);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size received and not megabytes of
    // pattern.
    EXPECT_TRUE(sink.bytes == Pattern(0, c.size))
        << Utf8(c.url) << ": " << sink.bytes.size() << " bytes";
    // One report per received piece, each with the running count.
    if (c.size == 0) {
      // An empty body gives no report at all, not a single report of 0.
      EXPECT_TRUE(reports.empty()) << Utf8(c.url);
    } else {
      // Stops here if there are no reports, since back() on an empty vector is undefined.
      ASSERT_FALSE(reports.empty()) << Utf8(c.url);
      EXPECT_EQ(reports.back(), static_cast<std::int64_t>(c.size)) << Utf8(c.url);
      // The counts must rise strictly: 4096 followed by 4096 again would fail, as would a count
      // that starts over.
      for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_LT(reports[i - 1], reports[i]) << Utf8(c.url);
    }
  }
}

TEST_F(HttpClientTest, HeadReportsTheAnnouncedLengthAndReadsNoBody) {
  itest::PutWwwFile("itest/head.bin", Pattern(0, 12345));
  struct Case {
    std::wstring url;
    int status;
    // 64 bits wide because one case announces 3000000000, which is past the 2147483647 a signed
    // 32-bit number can hold.
    std::int64_t contentLength;
  } cases[] = {
      {NginxUrl(L"/itest/head.bin"), 200, 12345},
      {FaultUrl(L"/announce/3000000000"), 200, 3000000000},
      {FaultUrl(L"/short/1000/400"), 200, 1000},
      {FaultUrl(L"/long/100/300"), 200, 100},
      {FaultUrl(L"/nolength/5"), 200, -1},
      {FaultUrl(L"/empty"), 200, 0},
      {FaultUrl(L"/head204/x"), 204, -1},
  };
  // One flag and one hook serve the whole loop, so a single report from any of the HEAD requests
  // fails the test at the end.
  bool worked = false;
  client_->OnWork([&](std::int64_t) { worked = true; });
  for (const Case& c : cases) {
    EXPECT_EQ(HeadError(*client_, c.url), L"") << Utf8(c.url);
    EXPECT_EQ(client_->ResponseCode(), c.status) << Utf8(c.url);
    EXPECT_EQ(client_->ContentLength(), c.contentLength) << Utf8(c.url);
  }
  EXPECT_FALSE(worked);
}

TEST_F(HttpClientTest, ABodyCutShortIsAnError) {
  const std::wstring kClosedEarly =
      L"The connection was closed before the whole response body arrived";
  net::StringSink sink;
  EXPECT_EQ(GetError(*client_, FaultUrl(L"/short/1000/400"), &sink), kClosedEarly);
  // The 400 bytes that came before the close stay in the sink although the call failed.
  EXPECT_EQ(sink.bytes, Pattern(0, 400));

  // A reset may overtake the bytes sent before it; whatever arrived is still in order.
  net::StringSink dropped;
  std::wstring error = GetError(*client_, FaultUrl(L"/drop/200000"), &dropped);
  // Which error comes depends on whether the client meets the end of the stream or the reset
  // first, so either is accepted.
  EXPECT_TRUE(error == kClosedEarly || error == win::SystemErrorText(WSAECONNRESET)) << Utf8(error);
  EXPECT_LE(dropped.bytes.size(), 100000u);
  // The expected pattern is cut to the length that arrived: this checks the order and content of
  // the bytes, while the line above limits their number.
  EXPECT_EQ(dropped.bytes, Pattern(0, dropped.bytes.size()));
}

TEST_F(HttpClientTest, SendsOnlyItsOwnHeaders) {
  net::UrlParse parsed = net::ParseUrl(FaultUrl(L"/echo"));
  ASSERT_TRUE(parsed.ok());
  for (bool utf8 : {false, true}) {
    for (bool revalidate : {false, true}) {
      client_->SetUtf8Request(utf8);
      client_->SetRevalidate(revalidate);
      net::StringSink sink;
      EXPECT_EQ(GetError(*client_, FaultUrl(L"/echo"), &sink), L"");
      EXPECT_EQ(sink.bytes, net::BuildRequest("GET", parsed.url, {utf8, revalidate}));
    }
  }
}

TEST_F(HttpClientTest, OneClientServesManyRequests) {
  itest::PutWwwFile("itest/small.txt", "small");
  for (int i = 0; i < 3; ++i) {
    net::StringSink sink;
    EXPECT_EQ(GetError(*client_, FaultUrl(L"/status/503"), &sink),
              L"HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(GetError(*client_, NginxUrl(L"/itest/small.txt"), &sink), L"");
    EXPECT_EQ(sink.bytes, "small");
    EXPECT_EQ(client_->ResponseCode(), 200);
  }
}

// Which of nginx's connections carried this request, and how many requests
// it has carried with this one; {0, 0} when the request failed.
struct Carrier {
  long connection = 0;
  long requests = 0;
};
// The asking request counts itself, so a new connection gives requests = 1, and a second call
// straight after on the same connection gives 2.
Carrier CarrierOf(net::HttpClient& client,
                  const std::wstring& url = NginxUrl(L"/itest-connection")) {
  net::StringSink sink;
  EXPECT_EQ(GetError(client, url, &sink), L"");
  Carrier seen;
  std::istringstream(sink.bytes) >> seen.connection >> seen.requests;
  return seen;
}

// Collects a range request's body, and the status and Content-Range its head had.
struct RangeResult {
  int status = 0;
  // Stays empty when the head has no Content-Range, as in a 200 answer that sends the whole file.
  std::optional<net::ContentRange> contentRange;
  net::StringSink body;
  // The last running count the work hook gave, which for a finished range equals its length.
  std::int64_t reported = 0;
};
// Errors are not caught here: a refused range throws through to the test, and `out` keeps what was
// set until then.
void FetchRange(net::HttpClient& client, const std::wstring& url, uint64_t offset, uint64_t length,
                RangeResult* out) {
  // Takes the hook off on a throw as well as on a normal return. The hook holds `out`, which
  // points into the caller's frame, and the client outlives that.
  struct Unhook {
    net::HttpClient& client;
    ~Unhook() { client.OnWork(nullptr); }
  } unhook{client};
  client.OnWork([out](std::int64_t soFar) { out->reported = soFar; });
  // The callback gets the head before any body byte is written and picks the sink by returning a
  // reference, so that sink must outlive the call; here it belongs to the caller's result.
  client.GetRange(url, offset, length, [out](const net::ResponseHead& head) -> net::BodySink& {
    out->status = head.status;
    if (const std::string* value = head.Find("Content-Range"))
      out->contentRange = net::ParseContentRange(*value);
    return out->body;
  });
}

class KeepAliveTest : public HttpClientTest {
 protected:
  static constexpr size_t kFileSize = 3 * 1024 * 1024 + 7;
  void SetUp() override {
    // The base SetUp makes client_; without this call the pointer would be null in every derived
    // test.
    HttpClientTest::SetUp();
    itest::PutWwwFile("itest/ranges.bin", Pattern(0, kFileSize));
  }
};

// Plain HTTP and TLS alike.
class KeepAliveOverEachScheme : public KeepAliveTest, public ::testing::WithParamInterface<bool> {
 protected:
  std::wstring Url(const std::wstring& path) const {
    // The parameter is true for TLS. Both schemes lead to the same paths, so the tests below are
    // written once.
    return GetParam() ? itest::NginxTlsUrl(itest::TlsServer::kGood, path) : NginxUrl(path);
  }
};

TEST_P(KeepAliveOverEachScheme, HeadGetAndRangesShareOneConnection) {
  const std::wstring url = Url(L"/itest/ranges.bin");
  const Carrier first = CarrierOf(*client_, Url(L"/itest-connection"));
  EXPECT_EQ(first.requests, 1);
  EXPECT_EQ(HeadError(*client_, url), L"");
  net::StringSink whole;
  EXPECT_EQ(GetError(*client_, url, &whole), L"");
  EXPECT_TRUE(whole.bytes == Pattern(0, kFileSize));
  // Ranges of one byte, across a 1 MiB read, and up to the last byte.
  const std::pair<uint64_t, uint64_t> ranges[] = {
      {0, 1}, {1000, 24}, {(1 << 20) - 5, (1 << 20) + 10}, {kFileSize - 10, 10}};
  // The third range runs from byte 1048571 to 2097156 and so crosses both the 1 MiB and the 2 MiB
  // mark; the fourth ends at 3145734, the file's last byte.
  for (const auto& [offset, length] : ranges) {
    RangeResult got;
    FetchRange(*client_, url, offset, length, &got);
    EXPECT_EQ(got.status, 206) << offset;
    ASSERT_TRUE(got.contentRange.has_value()) << offset;
    EXPECT_EQ(got.contentRange->first, offset);
    // The header's last position is inclusive: offset 1000 with length 24 ends at 1023, not 1024.
    EXPECT_EQ(got.contentRange->last, offset + length - 1);
    EXPECT_EQ(got.contentRange->total, std::optional<uint64_t>(kFileSize));
    EXPECT_TRUE(got.body.bytes == Pattern(static_cast<std::int64_t>(offset), length)) << offset;
    EXPECT_EQ(got.reported, static_cast<std::int64_t>(length)) << offset;
  }
  const Carrier last = CarrierOf(*client_, Url(L"/itest-connection"));
  EXPECT_EQ(last.connection, first.connection);
  // Eight in all: the first connection query, the HEAD, the whole GET, the four ranges and this
  // query itself. A lower count would mean that some request went over another connection.
  EXPECT_EQ(last.requests, 3 + static_cast<long>(std::size(ranges)) + 1);
}

TEST_P(KeepAliveOverEachScheme, AConnectionTheServerClosedWhileIdleIsReplaced) {
  const std::wstring url = Url(L"/brief/itest/ranges.bin");
  const Carrier first = CarrierOf(*client_, Url(L"/brief/itest-connection"));
  EXPECT_EQ(first.requests, 1);
  // nginx closes these connections after 100 ms idle; each request finds its kept one closed.
  ::Sleep(600);
  // The caller must see no error: the client has to notice the closed connection and send the
  // request over a new one.
  EXPECT_EQ(HeadError(*client_, url), L"");
  ::Sleep(600);
  RangeResult got;
  FetchRange(*client_, url, 100, 100, &got);
  EXPECT_EQ(got.status, 206);
  EXPECT_TRUE(got.body.bytes == Pattern(100, 100));
  ::Sleep(600);
  const Carrier last = CarrierOf(*client_, Url(L"/brief/itest-connection"));
  EXPECT_NE(last.connection, first.connection);
  EXPECT_EQ(last.requests, 1);
}

INSTANTIATE_TEST_SUITE_P(Schemes, KeepAliveOverEachScheme, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });

TEST_F(KeepAliveTest, AServerThatIgnoresRangesSendsTheWholeFile) {
  RangeResult got;
  FetchRange(*client_, NginxUrl(L"/whole/itest/ranges.bin"), 100, 50, &got);
  // Not an error for GetRange: a caller that asked for 50 bytes from offset 100 gets the file from
  // byte 0, and must look at the status before placing the bytes.
  EXPECT_EQ(got.status, 200);
  EXPECT_FALSE(got.contentRange.has_value());
  EXPECT_TRUE(got.body.bytes == Pattern(0, kFileSize));
}

TEST_F(KeepAliveTest, ARangePastTheEndIsAnErrorAndEndsTheConnection) {
  const Carrier before = CarrierOf(*client_);
  bool chosen = false;
  net::StringSink unused;
  try {
    // Offsets count from 0, so kFileSize is the first one past the end; the last valid offset is
    // kFileSize - 1.
    client_->GetRange(NginxUrl(L"/itest/ranges.bin"), kFileSize, 1,
                      [&](const net::ResponseHead&) -> net::BodySink& {
                        chosen = true;
                        return unused;
                      });
    ADD_FAILURE() << "a range past the end did not fail";
  } catch (const net::HttpError& e) {
    EXPECT_EQ(e.status(), 416);
  }
  // The sink callback is not run for an error status, so a caller may open or truncate its output
  // there without losing it to a 416.
  EXPECT_FALSE(chosen);
  // The error answer's body was never read: its connection cannot carry another request.
  const Carrier after = CarrierOf(*client_);
  EXPECT_NE(after.connection, before.connection);
  EXPECT_EQ(after.requests, 1);
}

TEST_F(KeepAliveTest, EachPortGetsItsOwnConnection) {
  const Carrier first = CarrierOf(*client_);
  for (int i = 0; i < 2; ++i) {
    // Sent over the connection to nginx, this would be nginx's 404.
    net::StringSink sink;
    EXPECT_EQ(GetError(*client_, FaultUrl(L"/pattern/1000"), &sink), L"");
    EXPECT_TRUE(sink.bytes == Pattern(0, 1000));
    const Carrier back = CarrierOf(*client_);
    // The detour to the other port cost the first nginx connection. The count of 1 below shows
    // that the second pass, too, came back on a new one and not on the one from the first pass.
    EXPECT_NE(back.connection, first.connection);
    EXPECT_EQ(back.requests, 1);
  }
}

// The fault server's connections that carried the requests whose path
// holds `tag`, each with the number of requests it had carried by then:
// "connection/sequence", in order.
std::string CarriersOf(const std::string& tag) {
  std::string out;
  for (const itest::FaultRequest& r : itest::FaultRequests(tag))
    out +=
        (out.empty() ? "" : " ") + std::to_string(r.connection) + "/" + std::to_string(r.sequence);
  return out;
}

// The fault server reads on after each of these answers. Only the one that
// keeps the connection by the rules may carry the next request: after the
// others the next goes over a new connection, and never over the old one
// first (a client that tried it would be answered there, or, after a close
// that ended a body, be given one more try that hides it).
TEST_F(HttpClientTest, AConnectionIsKeptOnlyAfterAnAnswerThatAllowsIt) {
  const struct {
    const char* name;
    const wchar_t* first;
    bool kept;
    std::wstring error;  // of the first request
  } cases[] = {
      {"a length-framed answer", L"/keep/pattern/100", true, L""},
      {"Connection: close", L"/keep/closing/100", false, L""},
      {"HTTP/1.0 without keep-alive", L"/keep/http10/100", false, L""},
      {"a body ended by the close", L"/keep/untilclose/100", false, L""},
      {"an error status", L"/keep/status/503", false, L"HTTP/1.1 503 Service Unavailable"},
      // Bytes that come after a complete answer would be read as the next one's start.
      {"bytes after the answer", L"/keep/extra/100", false, L""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client_ = net::MakeHttpClient();  // nothing kept from the row before
    client_->SetReadTimeout(5000);
    const std::string tag = "?kept=" + std::to_string(n++) + "." + itest::RunMark();
    const std::wstring wideTag = win::Utf8ToWide(tag);
    net::StringSink first;
    EXPECT_EQ(GetError(*client_, FaultUrl(c.first + wideTag), &first), c.error);
    ::Sleep(300);  // the extra bytes come 100 ms after the answer
    net::StringSink second;
    EXPECT_EQ(GetError(*client_, FaultUrl(L"/keep/pattern/10" + wideTag), &second), L"");
    EXPECT_EQ(second.bytes, Pattern(0, 10));
    const std::vector<itest::FaultRequest> log = itest::FaultRequests(tag);
    ASSERT_EQ(log.size(), 2u) << CarriersOf(tag);
    EXPECT_EQ(log[1].connection == log[0].connection, c.kept) << CarriersOf(tag);
    EXPECT_EQ(log[1].sequence, c.kept ? 2 : 1) << CarriersOf(tag);
  }
}

// A kept connection that the server closes after part of the next head has
// begun the answer: the request fails, and is not sent again.
TEST_F(HttpClientTest, AKeptConnectionClosedWithinAHeadFailsWithoutResending) {
  const std::string tag = "?halfhead." + itest::RunMark();
  const std::wstring wideTag = win::Utf8ToWide(tag);
  net::StringSink sink;
  EXPECT_EQ(GetError(*client_, FaultUrl(L"/keep/pattern/10" + wideTag), &sink), L"");
  EXPECT_EQ(GetError(*client_, FaultUrl(L"/keep/halfhead" + wideTag), &sink),
            L"The connection was closed before the response headers were complete");
  const std::vector<itest::FaultRequest> log = itest::FaultRequests(tag);
  ASSERT_EQ(log.size(), 2u) << CarriersOf(tag);
  EXPECT_EQ(log[1].connection, log[0].connection);
  EXPECT_EQ(log[1].path, "/keep/halfhead" + tag);
}

// Each request bounds its receives by the read time-out set for it, also
// on a connection kept from a request that had another.
TEST_F(HttpClientTest, AKeptConnectionTakesEachRequestsReadTimeout) {
  const struct {
    const char* name;
    DWORD firstMs, secondMs;
    const wchar_t* second;  // answered after a pause
    std::wstring error;
  } cases[] = {
      {"shortened", 5000, 300, L"/keep/delay/2000/10", win::SystemErrorText(WSAETIMEDOUT)},
      {"lengthened", 300, 5000, L"/keep/delay/1000/10", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client_ = net::MakeHttpClient();  // nothing kept from the row before
    const std::string tag = std::string("?timeout=") + c.name + "." + itest::RunMark();
    const std::wstring wideTag = win::Utf8ToWide(tag);
    net::StringSink sink;
    client_->SetReadTimeout(c.firstMs);
    EXPECT_EQ(GetError(*client_, FaultUrl(L"/keep/pattern/10" + wideTag), &sink), L"");
    client_->SetReadTimeout(c.secondMs);
    EXPECT_EQ(GetError(*client_, FaultUrl(c.second + wideTag), &sink), c.error);
    const std::vector<itest::FaultRequest> log = itest::FaultRequests(tag);
    ASSERT_EQ(log.size(), 2u) << CarriersOf(tag);
    EXPECT_EQ(log[1].connection, log[0].connection) << "the connection was not kept";
  }
}

class HttpsTest : public HttpClientTest {};

TEST_F(HttpsTest, RefusedCertificatesNameTheHostAndTheReasonAndGiveNoBody) {
  itest::PutWwwFile("itest/tls.txt", "over TLS");
  for (const itest::RefusedCertificate& c : itest::RefusedCertificates()) {
    const std::wstring url = itest::NginxTlsUrl(c.server, L"/itest/tls.txt");
    net::StringSink sink;
    EXPECT_EQ(GetError(*client_, url, &sink), c.Error());
    EXPECT_EQ(sink.bytes, "") << Utf8(c.reason);
    EXPECT_EQ(HeadError(*client_, url), c.Error());
    // The certificate is refused during the handshake, before any HTTP is exchanged, so there is
    // no status to report.
    EXPECT_EQ(client_->ResponseCode(), 0);
  }
  // The same file from the server with the good certificate.
  net::StringSink sink;
  EXPECT_EQ(
      GetError(*client_, itest::NginxTlsUrl(itest::TlsServer::kGood, L"/itest/tls.txt"), &sink),
      L"");
  EXPECT_EQ(sink.bytes, "over TLS");
}

// The test CA's list, fetched from nginx, names the server's certificate,
// or the intermediate CA that issued it. (One whose list cannot be had is
// taken, below.)
TEST_F(HttpsTest, ACertificateOnItsCasRevocationListIsRefused) {
  itest::PutWwwFile("itest/tls.txt", "over TLS");
  for (itest::TlsServer server : {itest::TlsServer::kRevoked, itest::TlsServer::kUnderRevokedCa}) {
    ASSERT_EQ(testfiles::ForgetRevocationVerdicts(), L"");
    net::StringSink sink;
    EXPECT_EQ(GetError(*client_, itest::NginxTlsUrl(server, L"/itest/tls.txt"), &sink),
              L"Lỗi chứng chỉ TLS của 127.0.0.1: chứng chỉ đã bị nơi cấp thu hồi")
        << static_cast<int>(server);
    EXPECT_EQ(sink.bytes, "") << static_cast<int>(server);
  }
}

// Servers whose certificate or settings differ from the good one's in one
// way each, all of which the client must still take.
TEST_F(HttpsTest, ServersThatDifferInOneAcceptableWayAreTaken) {
  itest::PutWwwFile("itest/tls.txt", "over TLS");
  const struct {
    itest::TlsServer server;
    const char* what;
  } cases[] = {
      {itest::TlsServer::kIpOnly, "named by its IP address alone"},
      {itest::TlsServer::kRevocationOffline, "its revocation list unreachable"},
      {itest::TlsServer::kTls12Only, "TLS 1.2 only"},
      {itest::TlsServer::kClientCertificate, "asks for a client certificate"},
  };
  for (const auto& c : cases) {
    net::StringSink sink;
    EXPECT_EQ(GetError(*client_, itest::NginxTlsUrl(c.server, L"/itest/tls.txt"), &sink), L"")
        << c.what;
    EXPECT_EQ(sink.bytes, "over TLS") << c.what;
  }
}

// A body that only the close ends is whole over TLS only when the server
// ended the session with its closing alert; over plain http nothing tells.
TEST_F(HttpsTest, ABodyEndedByACloseWithoutTheClosingAlertIsRefused) {
  const std::wstring cut =
      L"Lỗi kết nối TLS với 127.0.0.1: kết nối bị cắt trước khi máy chủ "
      L"kết thúc phiên";
  const struct {
    std::wstring url;
    std::wstring error;
  } cases[] = {
      {itest::FaultTlsUrl(L"/nolength/5000"), L""},
      {itest::FaultTlsUrl(L"/cut/5000"), cut},
      {FaultUrl(L"/cut/5000"), L""},
      // A framed body cut short fails as before, whatever the close.
      {itest::FaultTlsUrl(L"/short/5000/100"),
       L"The connection was closed before the whole response body arrived"},
  };
  for (const auto& c : cases) {
    net::StringSink sink;
    EXPECT_EQ(GetError(*client_, c.url, &sink), c.error) << Utf8(c.url);
  }
}

// Over http and over https (nginx passing /fault/ on to the fault server),
// a server that goes silent ends the request at the read time-out, or at
// the deadline when that comes first.
TEST_F(HttpClientTest, ASilentServerHitsTheReadTimeoutAndTheDeadline) {
  const auto good = [](const wchar_t* path) {
    return itest::NginxTlsUrl(itest::TlsServer::kGood, path);
  };
  struct Case {
    std::wstring url;
    size_t bytesBeforeStall;
    bool byDeadline;
  } cases[] = {
      {FaultUrl(L"/stall/10"), 0, false},  // no answer at all
      {FaultUrl(L"/stall/10"), 0, true},
      {FaultUrl(L"/stallbody/2000/10"), 1000, false},  // half a body, then silence
      {FaultUrl(L"/stallbody/2000/10"), 1000, true},
      // The fault server waits for a request's end that a handshake never has.
      {itest::FaultPortUrl(L"https://127.0.0.1", L"/zero"), 0, false},
      {itest::FaultPortUrl(L"https://127.0.0.1", L"/zero"), 0, true},
      {good(L"/fault/stall/10"), 0, false},
      {good(L"/fault/stallbody/2000/10"), 1000, false},
      {good(L"/fault/stallbody/2000/10"), 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.url) + (c.byDeadline ? " by the deadline" : " by the read time-out"));
    client_->SetReadTimeout(c.byDeadline ? 0 : 1000);
    client_->SetDeadline(c.byDeadline ? ::GetTickCount64() + 1500 : 0);
    const ULONGLONG start = ::GetTickCount64();
    net::StringSink sink;
    EXPECT_EQ(GetError(*client_, c.url, &sink), win::SystemErrorText(WSAETIMEDOUT));
    EXPECT_LT(::GetTickCount64() - start, 4000u);
    EXPECT_EQ(sink.bytes, Pattern(0, c.bytesBeforeStall));
  }
}

}  // namespace
