// The manifest fetch against the fault server and nginx.
#include "update/manifest_fetch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/fetch_text.h"
#include "net/http_client.h"
#include "servers.h"
#include "update/manifest.h"
#include "win/strings.h"

namespace {

struct Recorded {
  std::vector<std::wstring> shown;
  update::ManifestFetchPolicy policy;
  Recorded() { policy.showMessage = [this](const std::wstring& text) { shown.push_back(text); }; }
};

TEST(FetchManifest, TimeOutsComeFromThePolicy) {
  itest::UnansweringPort port;
  Recorded r;
  r.policy.attempts = 2;
  r.policy.connectTimeoutMs = 300;
  DWORD start = ::GetTickCount();
  EXPECT_EQ(update::FetchManifest(L"http://127.0.0.1:" + std::to_wstring(port.port()) + L"/m.json", r.policy),
            std::nullopt);
  DWORD elapsed = ::GetTickCount() - start;
  EXPECT_GE(elapsed, 550u);  // both attempts waited their 300 ms
  // Had either used the shipped 15 s instead, it would take that long at
  // least, on any machine.
  EXPECT_LT(elapsed, 15000u);
  ASSERT_EQ(r.shown.size(), 1u);
  EXPECT_EQ(r.shown[0].rfind(L"Lỗi tải file JSON sau 2 lần thử: ", 0), 0u) << win::WideToUtf8(r.shown[0]);
}

// An empty body is fetched as text (tests/integration/text_fetches_test.cpp)
// and then fails the parse with nothing of its own to show.
TEST(FetchManifest, AnEmptyBodyFailsTheParseWithNothingToShow) {
  update::ManifestParse parse = update::ParseManifest(L"");
  EXPECT_FALSE(parse.ok());
  EXPECT_EQ(parse.message, L"");
}

TEST(FetchManifest, ReadsAManifestFromNginx) {
  itest::PutWwwFile("mf/downloadconfig.json",
                    "{\"file2Update\":{\"a.txt\":{\"link\":\"http://h/\",\"fileSize\":3,\"path\":\"/\"},"
                    "\"b.txt\":{\"link\":\"http://h/d/\",\"fileSize\":\"4\",\"path\":\"/d/\"}}}");
  Recorded r;
  auto bytes = update::FetchManifest(itest::NginxUrl(L"/mf/downloadconfig.json"), r.policy);
  ASSERT_TRUE(bytes);
  update::ManifestParse parse = update::ParseManifest(net::BodyText(*bytes));
  ASSERT_TRUE(parse.ok());
  ASSERT_EQ(parse.entries.size(), 2u);
  EXPECT_EQ(parse.entries[1].fileSize, 4);
}

}  // namespace
