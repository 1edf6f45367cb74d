// The self-update in-process, followed by the game update run as the
// window runs them, against nginx and real files: what the runs tell their
// display, call by call and in order, and the files they leave. Rows that
// restart into a new launcher or roll back end the process, so they are
// driven with the real exe instead.
#include "update/self_update.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digests.h"
#include "recording_display.h"
#include "run_folder.h"
#include "servers.h"
#include "signed_files.h"
#include "signing_key.h"
#include "update/game_update_run.h"
#include "win/strings.h"

namespace {

using itest::NginxUrl;
using itest::Signature;
using Calls = std::vector<std::wstring>;

const std::string kInstalled = "the installed launcher";
const std::string kNext = "the next launcher";
const std::string kLocalConfig = "[Client]\r\nWidth=1600\r\n";
const std::string kServerConfig = "[Client]\r\nWidth=800\r\n";
const std::wstring kChecking = L"status: Đang kiểm tra chương trình Tự Động Cập Nhật...";
const std::wstring kNewVersion =
    L"self: Chương trình Tự Động Cập Nhật có phiên bản mới, tiến hành tải về...";
const Calls kGameCurrent = {L"check: Đang kiểm tra các file cần cập nhật...",
                            L"status: Đang kiểm tra: a.pak", L"up to date, refused 0"};
const Calls kGameUpdated = {
    L"check: Đang kiểm tra các file cần cập nhật...",
    L"status: Đang kiểm tra: a.pak",
    L"notice: Phát hiện có phiên bản mới\nSố file cần cập nhật: 1\nDung lượng cần tải: 9 Byte\n"
    L"Chương trình sẽ đóng toàn bộ game Sorvalen đang chạy trên máy để tiến hành cập nhật!",
    L"downloads: Số file đã tải: 0/1",
    L"status: Đang tải: a.pak",
    L"done: Số file đã tải: 1/1 1/1 failed 0",
};

std::wstring BadSignature(const std::wstring& name) {
  return L"message: Lỗi: Chữ ký số của tệp " + name +
         L" không hợp lệ hoặc bị thiếu. Bản cập nhật này đã bị từ chối.";
}

Calls Then(Calls first, const Calls& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// An install whose launcher is kInstalled, with its own config.ini and an
// old a.pak; the server's game release has a.pak as "new alpha", which the
// install may already hold.
class SelfUpdateRunTest : public ::testing::Test {
 protected:
  SelfUpdateRunTest() {
    Install();
    itest::PutWwwFile("self_runs/a.pak", "new alpha");
    // A run that went wrong may roll back by copying the running program
    // (this test) over the launcher and then start it: such a copy runs no
    // test, and the run's "end" shows in its calls.
    ::SetEnvironmentVariableW(L"GTEST_FILTER", L"NoTestInAStartedCopy");
  }
  ~SelfUpdateRunTest() override { ::SetEnvironmentVariableW(L"GTEST_FILTER", nullptr); }

  // Also before each row of a table: no row starts from another's leftovers.
  void Install() {
    folder_.Write(L"AutoupdateVindoran.exe", kInstalled);
    folder_.Write(L"config.ini", kLocalConfig);
    folder_.Write(L"a.pak", "old alpha");
  }

  // The server's updater: `launcher`, its digest and the server's
  // config.ini, signed by key_ as `signatures` says (md5.txt, the launcher,
  // config.ini).
  void PublishUpdater(const std::string& launcher, const Signature (&signatures)[3]) {
    itest::PutSignedWwwFile("self_runs/md5.txt", testfiles::Md5Hex(launcher), key_, signatures[0]);
    itest::PutSignedWwwFile("self_runs/AutoupdateVindoran.exe", launcher, key_, signatures[1]);
    itest::PutSignedWwwFile("self_runs/config.ini", kServerConfig, key_, signatures[2]);
  }
  void PublishGame(Signature signature) {
    itest::PutSignedWwwFile("self_runs/downloadconfig.json",
                            "{\"file2Update\": {\"a.pak\": {\"link\": \"" +
                                win::WideToUtf8(NginxUrl(L"/self_runs/")) +
                                "\", \"checkType\": \"md5\", \"fileSize\": 9, \"md5\": \"" +
                                testfiles::Md5Hex("new alpha") + "\", \"path\": \"/\"}}}",
                            key_, signature);
  }

  // The self-update, then the game update run, as the window's run goes.
  Calls RunUpdate(const update::Publisher& publisher) {
    itest::RecordingDisplay display;
    goesOn_ = update::SelfUpdateRun(NginxUrl(L"/self_runs/"), publisher, display,
                                    display.Download(), update::SelfUpdatePauses{0})
                  .Run(1);
    std::wstring manifestText;
    std::vector<ManifestEntry> downloadList;
    update::GameUpdateRun(NginxUrl(L"/self_runs/downloadconfig.json"), L"downloadconfig.json",
                          publisher, display, display.Download(), manifestText, downloadList,
                          update::GameRunPauses{0, 0, 0, 0, 0, 0})
        .Run(false);
    finalText_ = display.finalText;
    return display.calls;
  }

  const itest::RunFolder folder_{L"C:\\vdtest_self_runs"};
  const testfiles::SigningKey key_ = testfiles::SigningKey::Generate();
  bool goesOn_ = false;
  std::wstring finalText_;
};

TEST_F(SelfUpdateRunTest, EqualDigestsGoOnToTheGameUpdateRun) {
  PublishUpdater(kInstalled, {Signature::kValid, Signature::kValid, Signature::kValid});
  PublishGame(Signature::kValid);
  folder_.Write(L"a.pak", "new alpha");
  EXPECT_EQ(RunUpdate(update::Publisher()), Then({kChecking}, kGameCurrent));
  EXPECT_TRUE(goesOn_);
  EXPECT_EQ(finalText_, L"Game đã ở phiên bản mới nhất [1], hãy nhấn [Vào Game] để bắt đầu");
  EXPECT_TRUE(folder_.Read(L"AutoupdateVindoran.exe") == kInstalled) << "the launcher was replaced";
  EXPECT_EQ(folder_.Read(L"config.ini"), kLocalConfig);
}

// In signed mode a file of the release without the publisher's signature
// (forged or missing) replaces nothing, says so, and the run goes on with
// this updater. The settings file's row replaces the launcher and restarts,
// so the real exe drives it.
TEST_F(SelfUpdateRunTest, AFileWithoutItsSignatureReplacesNothing) {
  const struct {
    const char* name;
    std::string launcher;  // the server's
    Signature updater[3];  // md5.txt, the launcher, config.ini
    Signature manifest;
    Calls calls;
  } rows[] = {
      {"digest forged",
       kNext,
       {Signature::kForged, Signature::kValid, Signature::kValid},
       Signature::kValid,
       Then({BadSignature(L"md5.txt")}, kGameUpdated)},
      {"launcher missing",
       kNext,
       {Signature::kValid, Signature::kMissing, Signature::kValid},
       Signature::kValid,
       Then({kChecking, kNewVersion, BadSignature(L"AutoupdateVindoran.exe")}, kGameUpdated)},
      // The updater is current, so the run reaches the manifest; then as for
      // one that cannot be read.
      {"manifest missing",
       kInstalled,
       {Signature::kValid, Signature::kValid, Signature::kValid},
       Signature::kMissing,
       {kChecking, BadSignature(L"downloadconfig.json"), L"message: Lỗi phân tích nội dung JSON!"}},
  };
  const update::Publisher publisher(key_.PublicKeyText());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Install();
    PublishUpdater(row.launcher, row.updater);
    PublishGame(row.manifest);
    EXPECT_EQ(RunUpdate(publisher), row.calls);
    EXPECT_TRUE(goesOn_);
    EXPECT_TRUE(folder_.Read(L"AutoupdateVindoran.exe") == kInstalled)
        << "the launcher was replaced";
    EXPECT_EQ(folder_.Read(L"config.ini"), kLocalConfig);
    const bool manifestRefused = row.manifest != Signature::kValid;
    EXPECT_EQ(folder_.Read(L"a.pak"), manifestRefused ? "old alpha" : "new alpha");
    EXPECT_EQ(finalText_, manifestRefused
                              ? L""
                              : L"Cập nhật phiên bản mới nhất [1] hãy nhấn [Vào Game] để bắt đầu");
    EXPECT_EQ(testfiles::ReadTree(folder_.root()).size(), 3u) << "no file left behind";
  }
}

}  // namespace
