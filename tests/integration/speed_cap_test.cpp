// StartDownload under the process's speed cap, against nginx over http and
// https, one download alone and several at once on threads of their own.
// A capped transfer can be slow for many reasons, but never faster than the
// cap allows: that floor is what the rows check, so a busy machine cannot
// make them fail. How close a capped transfer comes to its cap is a bench
// figure (scripts/bench.sh).
#include "client/speed_cap.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "servers.h"
#include "test_files.h"
#include "transfer/download.h"
#include "win/strings.h"

namespace {

struct QuietDisplay final : net::DownloadDisplay {
  std::vector<std::wstring> messages;
  void ShowFileProgress(int, const std::optional<std::wstring>&) override {}
  void ShowMessage(const std::wstring& text) override { messages.push_back(text); }
};

class SpeedCap : public ::testing::Test {
 protected:
  void SetUp() override {
    testfiles::RemoveTree(kDir);
    ::CreateDirectoryW(kDir, nullptr);
  }
  void TearDown() override {
    net::SetSpeedCap(0);  // the cap is the process's: the next rows run without it
    testfiles::RemoveTree(kDir);
  }
  static constexpr const wchar_t* kDir = L"C:\\vdtest_speed_cap";
};

TEST_F(SpeedCap, NoTransferOutrunsTheCapAndEveryByteArrives) {
  const std::string body = itest::Pattern(0, 1536 * 1024);
  itest::PutWwwFile("capped/file.bin", body);
  const struct Case {
    std::wstring url;
    int downloads;  // at once, sharing the cap
    uint32_t capKiB;
  } cases[] = {
      {itest::NginxUrl(L"/capped/file.bin"), 1, 1024},
      {itest::NginxUrl(L"/capped/file.bin"), 3, 3072},
      {itest::NginxTlsUrl(itest::TlsServer::kGood, L"/capped/file.bin"), 1, 1024},
  };
  for (const Case& c : cases) {
    net::SetSpeedCap(c.capKiB);
    std::vector<QuietDisplay> displays(c.downloads);
    std::vector<char> done(c.downloads, 0);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < c.downloads; ++i)
      threads.emplace_back([&, i] {
        net::TransferProgress progress(net::NumberFormat{L",", L"."});
        done[i] = net::StartDownload(std::wstring(kDir) + L"\\f" + std::to_wstring(i) + L".bin",
                                     c.url, 0, progress, displays[i]);
      });
    for (std::thread& t : threads) t.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Whatever else the transfers read (heads) only adds to the time.
    const double bytes = static_cast<double>(body.size()) * c.downloads;
    const double rate = c.capKiB * 1024.0;
    // Less the burst the bucket starts with: a twentieth of a second's.
    EXPECT_GE(seconds, (bytes - rate / 20) / rate) << win::WideToUtf8(c.url) << " x" << c.downloads;
    for (int i = 0; i < c.downloads; ++i) {
      EXPECT_TRUE(done[i]);
      EXPECT_TRUE(displays[i].messages.empty());
      EXPECT_TRUE(
          testfiles::ReadBytes(std::wstring(kDir) + L"\\f" + std::to_wstring(i) + L".bin") == body);
    }
  }
}

}  // namespace
