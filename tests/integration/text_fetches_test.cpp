// The two retrying text fetches (the self-update's and the manifest's)
// against the fault server: where they agree, one table checks both.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/fetch_text.h"
#include "net/http_client.h"
#include "servers.h"
#include "update/manifest_fetch.h"
#include "win/strings.h"

namespace {

using itest::FaultUrl;

// One fetch with the shipped attempts and no pauses: its text (nothing when
// it gave up) and the messages it showed.
struct Outcome {
  std::optional<std::wstring> text;
  std::vector<std::wstring> shown;
};
using Fetch = std::function<Outcome(const std::wstring& url)>;

Outcome FetchTextOf(const std::wstring& url) {
  Outcome out;
  net::FetchPolicy policy;
  policy.firstPauseMs = 0;
  policy.retryPauseMs = 0;
  policy.connectTimeoutMs = 5000;
  policy.readTimeoutMs = 5000;
  policy.showMessage = [&out](const std::wstring& text) { out.shown.push_back(text); };
  if (auto bytes = net::FetchBytes(url, policy)) out.text = net::BodyText(*bytes);
  return out;
}

Outcome FetchManifestOf(const std::wstring& url) {
  Outcome out;
  update::ManifestFetchPolicy policy;
  policy.connectTimeoutMs = 5000;
  policy.readTimeoutMs = 5000;
  policy.showMessage = [&out](const std::wstring& text) { out.shown.push_back(text); };
  if (auto bytes = update::FetchManifest(url, policy)) out.text = net::BodyText(*bytes);
  return out;
}

struct Fetcher {
  const char* name;
  Fetch fetch;
  std::wstring giveUpMessage;  // after thirty answers of 500
  std::wstring counter;        // a /count/ name of its own
};

std::vector<Fetcher> Fetchers() {
  return {
      {"FetchBytes", FetchTextOf,
       L"Lỗi khi kết nối: HTTP/1.1 500 Internal Server Error. Hãy báo cho admin để xử lý nhé (1).",
       L"t"},
      {"FetchManifest", FetchManifestOf,
       L"Lỗi tải file JSON sau 30 lần thử: HTTP/1.1 500 Internal Server Error", L"m"},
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
    Outcome last = f.fetch(FaultUrl(L"/count/29/" + f.counter + L"29"));
    EXPECT_EQ(last.text, std::optional<std::wstring>(L"ok"));
    EXPECT_TRUE(last.shown.empty());

    Outcome none = f.fetch(FaultUrl(L"/count/30/" + f.counter + L"30"));
    EXPECT_EQ(none.text, std::nullopt);
    EXPECT_EQ(none.shown, std::vector<std::wstring>{f.giveUpMessage});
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
  };
  for (const Fetcher& f : Fetchers()) {
    for (const Case& c : cases) {
      Outcome out = f.fetch(c.url);
      EXPECT_EQ(out.text, std::optional<std::wstring>(c.text))
          << f.name << " " << win::WideToUtf8(c.url);
      EXPECT_TRUE(out.shown.empty()) << f.name;
    }
  }
}

}  // namespace
