// The manifest fetch's own policy against a port that never answers. Its
// bodies and retries are in text_fetches_test.cpp, its parse in the unit tests.
#include "update/manifest_fetch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "servers.h"
#include "win/strings.h"

namespace {

struct Recorded {
  std::vector<std::wstring> shown;
  update::ManifestFetchPolicy policy;
  Recorded() {
    policy.showMessage = [this](const std::wstring& text) { shown.push_back(text); };
  }
};

TEST(FetchManifest, TimeOutsComeFromThePolicy) {
  itest::UnansweringPort port;
  Recorded r;
  r.policy.attempts = 2;
  r.policy.connectTimeoutMs = 300;
  DWORD start = ::GetTickCount();
  EXPECT_EQ(update::FetchManifest(L"http://127.0.0.1:" + std::to_wstring(port.port()) + L"/m.json",
                                  r.policy),
            std::nullopt);
  DWORD elapsed = ::GetTickCount() - start;
  EXPECT_GE(elapsed, 550u);  // both attempts waited their 300 ms
  // Had either used the shipped 15 s instead, it would take that long at
  // least, on any machine.
  EXPECT_LT(elapsed, 15000u);
  ASSERT_EQ(r.shown.size(), 1u);
  EXPECT_EQ(r.shown[0].rfind(L"Lỗi tải file JSON sau 2 lần thử: ", 0), 0u)
      << win::WideToUtf8(r.shown[0]);
}

// A link under 17 KiB/s brings a 2 MiB manifest in more than two minutes,
// which a bound on an attempt's whole time cut. At a smaller scale (1 MiB/s
// after nginx's first second, a floor of 32 KiB/s judged every 250 ms) the
// fetch outlasts three of the floor's windows and still loads: only the
// rate bounds an attempt.
TEST(FetchManifest, ATwoMiBManifestLoadsOverASlowLink) {
  const std::string manifest = itest::Pattern(0, 2 << 20);
  itest::PutWwwFile("itest/slow-manifest.json", manifest);
  Recorded r;
  r.policy.attempts = 1;  // a failure then costs one attempt, not thirty
  r.policy.minimumRate = {32 * 1024, 250};
  const ULONGLONG start = ::GetTickCount64();
  const std::optional<std::string> fetched =
      update::FetchManifest(itest::NginxUrl(L"/slow/itest/slow-manifest.json"), r.policy);
  const ULONGLONG elapsed = ::GetTickCount64() - start;
  EXPECT_TRUE(r.shown.empty()) << (r.shown.empty() ? "" : win::WideToUtf8(r.shown[0]));
  EXPECT_TRUE(fetched && *fetched == manifest);
  // The link was that slow: the row is about a fetch longer than the window.
  EXPECT_GT(elapsed, 750u);
}

}  // namespace
