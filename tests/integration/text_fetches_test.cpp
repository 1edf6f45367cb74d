// The two retrying text fetches (the self-update's and the manifest's)
// against the fault server: where they agree, one table checks both.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/http_client.h"
#include "servers.h"
#include "transfer/fetch_text.h"
#include "update/manifest_fetch.h"
#include "win/strings.h"

namespace {

using itest::FaultUrl;

// One fetch with no pauses and the shipped attempts and limits unless
// shrunk: its text (nothing when it gave up) and the messages it showed.
struct Outcome {
  std::optional<std::wstring> text;
  std::vector<std::wstring> shown;
};
struct Shrink {
  int attempts = 30;
  // 0: the shipped limit of each attempt (FetchBytes: its whole time;
  // FetchManifest: its rate floor's window, at the shipped rate)
  DWORD limitMs = 0;
};
using Fetch = std::function<Outcome(const std::wstring& url, Shrink shrink)>;

Outcome FetchTextOf(const std::wstring& url, Shrink shrink) {
  Outcome out;
  net::FetchPolicy policy;
  policy.firstPauseMs = 0;
  policy.retryPauseMs = 0;
  policy.connectTimeoutMs = 5000;
  policy.readTimeoutMs = 5000;
  policy.attempts = shrink.attempts;
  if (shrink.limitMs) policy.attemptMs = shrink.limitMs;
  policy.showMessage = [&out](const std::wstring& text) { out.shown.push_back(text); };
  if (auto bytes = net::FetchBytes(url, policy)) out.text = net::BodyText(*bytes);
  return out;
}

Outcome FetchManifestOf(const std::wstring& url, Shrink shrink) {
  Outcome out;
  update::ManifestFetchPolicy policy;
  policy.connectTimeoutMs = 5000;
  policy.readTimeoutMs = 5000;
  policy.attempts = shrink.attempts;
  if (shrink.limitMs) policy.minimumRate.windowMs = shrink.limitMs;
  policy.showMessage = [&out](const std::wstring& text) { out.shown.push_back(text); };
  if (auto bytes = update::FetchManifest(url, policy)) out.text = net::BodyText(*bytes);
  return out;
}

struct Fetcher {
  const char* name;
  Fetch fetch;
  std::function<std::wstring(const std::wstring& errorText)> giveUp;  // after thirty failures
  std::wstring counter;                                               // a /count/ name of its own
  size_t cap;                                                         // the longest body it takes
};

std::vector<Fetcher> Fetchers() {
  return {
      {"FetchBytes", FetchTextOf,
       [](const std::wstring& error) {
         return L"Lỗi khi kết nối: " + error + L". Hãy báo cho admin để xử lý nhé (1).";
       },
       L"t", 4096},
      {"FetchManifest", FetchManifestOf,
       [](const std::wstring& error) { return L"Lỗi tải file JSON sau 30 lần thử: " + error; },
       L"m", 16 << 20},
  };
}

std::string Get(const std::wstring& url) {
  auto client = net::MakeHttpClient();
  net::StringSink sink;
  client->Get(url, sink);
  return sink.bytes;
}

TEST(TextFetches, ThirtyAttemptsThenTheMessage) {
  for (const Fetcher& f : Fetchers()) {
    SCOPED_TRACE(f.name);
    Get(FaultUrl(L"/reset"));
    // The fault server fails a counted path that many times, then answers "ok".
    Outcome last = f.fetch(FaultUrl(L"/count/29/" + f.counter + L"29"), {});
    EXPECT_EQ(last.text, std::optional<std::wstring>(L"ok"));
    EXPECT_TRUE(last.shown.empty());

    Outcome none = f.fetch(FaultUrl(L"/count/30/" + f.counter + L"30"), {});
    EXPECT_EQ(none.text, std::nullopt);
    EXPECT_EQ(none.shown,
              std::vector<std::wstring>{f.giveUp(L"HTTP/1.1 500 Internal Server Error")});
    // Exactly thirty were made: the thirty-first request is the first to succeed.
    EXPECT_EQ(Get(FaultUrl(L"/count/30/" + f.counter + L"30")), "ok");
  }
}

TEST(TextFetches, BodiesBecomeTextThroughTheAnsiCodePage) {
  // The fault server's "Vào" in UTF-8 (56 C3 A0 6F) read as code page 1252,
  // the prefix's under an English or C locale: each byte one character.
  ASSERT_EQ(::GetACP(), 1252u) << "the high-byte row is written for code page 1252; run the "
                                  "tests under an English or C locale";
  itest::PutWwwFile("itest/md5.txt", "0123456789abcdef0123456789abcdef");
  struct Case {
    std::wstring url;
    std::wstring text;
  } cases[] = {
      {FaultUrl(L"/empty"), L""},
      {FaultUrl(L"/zero"),
       L"0"},  // what the self-update also reads as a failed fetch, as its callers must accept
      {FaultUrl(L"/bytes/high"), L"V\u00C3\u00A0o"},
      {itest::NginxUrl(L"/itest/md5.txt"), L"0123456789abcdef0123456789abcdef"},
      {itest::NginxTlsUrl(itest::TlsServer::kGood, L"/itest/md5.txt"),
       L"0123456789abcdef0123456789abcdef"},
  };
  for (const Fetcher& f : Fetchers()) {
    for (const Case& c : cases) {
      Outcome out = f.fetch(c.url, {});
      EXPECT_EQ(out.text, std::optional<std::wstring>(c.text))
          << f.name << " " << win::WideToUtf8(c.url);
      EXPECT_TRUE(out.shown.empty()) << f.name;
    }
  }
}

// No server makes a fetch hold more than its cap, and every attempt fails
// alike: with a length that is too long, a lying one or none at all.
TEST(TextFetches, ABodyPastTheCapFailsEveryAttempt) {
  for (const Fetcher& f : Fetchers()) {
    SCOPED_TRACE(f.name);
    const std::wstring atCap = FaultUrl(L"/pattern/" + std::to_wstring(f.cap));
    Outcome whole = f.fetch(atCap, {});
    ASSERT_TRUE(whole.text);
    EXPECT_EQ(whole.text->size(), f.cap);

    const std::wstring tooLong = f.giveUp(L"The response body is longer than the " +
                                          std::to_wstring(f.cap) + L" bytes allowed");
    for (const std::wstring& path :
         {L"/pattern/" + std::to_wstring(f.cap + 1), std::wstring(L"/endless"),
          std::wstring(L"/endless/0/1000000000000")}) {
      const ULONGLONG start = ::GetTickCount64();
      Outcome out = f.fetch(FaultUrl(path), {});
      EXPECT_EQ(out.text, std::nullopt) << win::WideToUtf8(path);
      EXPECT_EQ(out.shown, std::vector<std::wstring>{tooLong}) << win::WideToUtf8(path);
      EXPECT_LT(::GetTickCount64() - start, 60000u) << win::WideToUtf8(path);
    }
  }
}

// A certificate the system refuses fails every attempt alike; the message
// names the host and the reason, after the fetch's own words.
TEST(TextFetches, ARefusedCertificateIsNamedAfterTheLastAttempt) {
  itest::PutWwwFile("itest/md5.txt", "0123456789abcdef0123456789abcdef");
  for (const Fetcher& f : Fetchers()) {
    for (const itest::RefusedCertificate& c : itest::RefusedCertificates()) {
      SCOPED_TRACE(std::string(f.name) + " " + win::WideToUtf8(c.reason));
      Outcome out = f.fetch(itest::NginxTlsUrl(c.server, L"/itest/md5.txt"), {});
      EXPECT_EQ(out.text, std::nullopt);
      EXPECT_EQ(out.shown, std::vector<std::wstring>{f.giveUp(c.Error())});
    }
  }
}

// One byte every half second never lets a receive time out; each attempt's
// own limit (a deadline, or the manifest's rate floor) ends it long before
// the 20 bytes are in.
TEST(TextFetches, ADripIsGivenUpWithinEachAttempt) {
  for (const Fetcher& f : Fetchers()) {
    SCOPED_TRACE(f.name);
    const ULONGLONG start = ::GetTickCount64();
    Outcome out = f.fetch(FaultUrl(L"/drip/500/20"), {2, 1500});
    const ULONGLONG took = ::GetTickCount64() - start;
    EXPECT_EQ(out.text, std::nullopt);
    EXPECT_EQ(out.shown.size(), 1u);
    EXPECT_GE(took, 2800u);
    EXPECT_LT(took, 6000u);
  }
}

}  // namespace
