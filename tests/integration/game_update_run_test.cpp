// The game update run in-process, against nginx and real files: what the
// run tells its display, call by call and in order.
#include "update/game_update_run.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers.h"
#include "test_files.h"
#include "win/strings.h"

namespace {

using itest::NginxUrl;

// Every call but the per-file progress, as one line each.
struct RecordingDisplay final : update::RunDisplay {
  std::vector<std::wstring> calls;
  void ShowFileProgress(int, const std::optional<std::wstring>&) override {}
  void ShowMessage(const std::wstring& text) override { calls.push_back(L"message: " + text); }
  void ShowStatus(const std::wstring& text) override { calls.push_back(L"status: " + text); }
  void ShowCheckStart(const std::wstring& text) override { calls.push_back(L"check: " + text); }
  void ShowSelfDownloadStart(const std::wstring& text) override {
    calls.push_back(L"self: " + text);
  }
  void ShowCompletionMessage(const std::wstring& name) override {
    calls.push_back(L"completed: " + name);
  }
  void ShowDownloadsStart(const std::wstring& counter) override {
    calls.push_back(L"downloads: " + counter);
  }
  void ShowFileDone(const std::wstring& counter, int i, int count, int failed) override {
    calls.push_back(L"done: " + counter + L" " + std::to_wstring(i) + L"/" +
                    std::to_wstring(count) + L" failed " + std::to_wstring(failed));
  }
  void ShowUpToDate(int refused) override {
    calls.push_back(L"up to date, refused " + std::to_wstring(refused));
  }
  void ShowNotice(const std::wstring& text) override { calls.push_back(L"notice: " + text); }
  void ShowError(const std::wstring& text) override { calls.push_back(L"error: " + text); }
  bool AskYesNo(const std::wstring& text) override {
    calls.push_back(L"ask: " + text);
    return false;
  }
  void EndProcess() override { calls.push_back(L"end"); }
};

std::string Entry(const std::string& name, const std::string& path, int size) {
  return "\"" + name + "\": {\"link\": \"" + win::WideToUtf8(NginxUrl(L"/runs/")) +
         "\", \"checkType\": \"fileSize\", \"fileSize\": " + std::to_string(size) +
         ", \"md5\": \"\", \"path\": \"" + path + "\"}";
}

class GameUpdateRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testfiles::RemoveTree(dir_);
    ::CreateDirectoryW(dir_.c_str(), nullptr);
    wchar_t old[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, old);
    oldDir_ = old;
    ::SetCurrentDirectoryW(dir_.c_str());
  }
  void TearDown() override {
    ::SetCurrentDirectoryW(oldDir_.c_str());
    testfiles::RemoveTree(dir_);
  }

  // Serves `entries` as the manifest and runs against it with no pauses.
  std::vector<std::wstring> Run(const std::string& entries) {
    itest::PutWwwFile("runs/m.json", "{\"file2Update\": {" + entries + "}}");
    RecordingDisplay display;
    net::TransferProgress progress;
    const update::Publisher unsigned_;
    std::wstring manifestText;
    std::vector<ManifestEntry> downloadList;
    update::GameUpdateRun run(
        NginxUrl(L"/runs/m.json"), L"m.json", unsigned_, display,
        [&](std::wstring path, const std::wstring& url, int mode,
            const net::AcceptDownload& accept) {
          return net::StartDownload(std::move(path), url, mode, progress, display, accept);
        },
        manifestText, downloadList, update::GameRunPauses{0, 0, 0, 0, 0, 0});
    run.Run(false);
    return display.calls;
  }

  const std::wstring dir_ = L"C:\\vdtest_runs";
  std::wstring oldDir_;
};

TEST_F(GameUpdateRunTest, AnEntryOutsideTheFolderIsRefusedAndTheRunEndsIncomplete) {
  testfiles::WriteBytes(dir_ + L"\\ok.txt", "abc");
  EXPECT_EQ(Run(Entry("ok.txt", "/", 3) + ", " + Entry("evil.txt", "/../", 3)),
            (std::vector<std::wstring>{
                L"check: Đang kiểm tra các file cần cập nhật...",
                L"status: Đang kiểm tra: ok.txt",
                L"status: Đang kiểm tra: evil.txt",
                L"message: Lỗi: Danh sách cập nhật có đường dẫn không hợp lệ: evil.txt",
                L"up to date, refused 1",
            }));
  EXPECT_EQ(testfiles::ReadBytes(dir_ + L"\\ok.txt"), "abc");
}

TEST_F(GameUpdateRunTest, AMissingFileIsAnnouncedFetchedAndCounted) {
  itest::PutWwwFile("runs/a.txt", "abc");
  EXPECT_EQ(Run(Entry("a.txt", "/", 3)),
            (std::vector<std::wstring>{
                L"check: Đang kiểm tra các file cần cập nhật...",
                L"status: Đang kiểm tra: a.txt",
                L"notice: Phát hiện có phiên bản mới\nSố file cần cập nhật: 1\nDung lượng cần "
                L"tải: 3 Byte\nChương trình sẽ đóng toàn bộ game Sorvalen đang chạy trên máy để "
                L"tiến hành cập nhật!",
                L"downloads: Số file đã tải: 0/1",
                L"status: Đang tải: a.txt",
                L"done: Số file đã tải: 1/1 1/1 failed 0",
            }));
  EXPECT_EQ(testfiles::ReadBytes(dir_ + L"\\a.txt"), "abc");
}

TEST_F(GameUpdateRunTest, AManifestThatIsNoJsonEndsTheRunWithItsMessages) {
  itest::PutWwwFile("runs/m.json", "not json");
  // Run() serves its own manifest; this one goes around it.
  RecordingDisplay display;
  const update::Publisher unsigned_;
  std::wstring manifestText;
  std::vector<ManifestEntry> downloadList;
  update::GameUpdateRun(NginxUrl(L"/runs/m.json"), L"m.json", unsigned_, display, nullptr,
                        manifestText, downloadList, update::GameRunPauses{0, 0, 0, 0, 0, 0})
      .Run(true);
  ASSERT_FALSE(display.calls.empty());
  EXPECT_EQ(display.calls.back(), L"message: Lỗi phân tích nội dung JSON!");
  EXPECT_EQ(manifestText, L"not json");
}

}  // namespace
