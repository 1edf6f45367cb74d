// The manifest fetch's own policy against a port that never answers. Its
// bodies and retries are in text_fetches_test.cpp, its parse in the unit tests.
#include "update/manifest_fetch.h"

#include <gtest/gtest.h>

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

}  // namespace
