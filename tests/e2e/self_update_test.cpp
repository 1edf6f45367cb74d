// The updater replacing itself from the test server's self-update folder:
// nothing to do, a new build installed and restarted into, roll-backs, and
// a folder that does not answer.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "caption_log.h"
#include "dialogs.h"
#include "install_folder.h"
#include "processes.h"
#include "servers.h"
#include "tcpip6_parameters.h"
#include "test_files.h"
#include "waiting.h"
#include "win/strings.h"

namespace e2e {
namespace {

constexpr wchar_t kLauncher[] = L"AutoupdateVindoran.exe";
constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";
const std::wstring kChecking = L"Đang kiểm tra chương trình Tự Động Cập Nhật...";
const std::wstring kNewVersion =
    L"Chương trình Tự Động Cập Nhật có phiên bản mới, tiến hành tải về...";
const std::wstring kRestored =
    L"Khôi phục tệp tin AutoupdateVindoran về phiên bản cũ thành công, hãy thử khởi động lại máy "
    L"sau đó thử cập nhật lại nhé!";
const std::string kLocalConfig = "[Client]\r\nWidth=1600\r\n; the player's own\r\n";
const std::string kServerConfig = "[Client]\r\nWidth=800\r\n";

// The same program under another digest (tests/fixtures/updater_next.rc).
std::string NextBytes() { return testfiles::ReadBytes(EnvPath("VD_NEXT_EXE")); }

// An install folder whose game is current, so a run that reaches the game
// update run ends with the up-to-date text.
class SelfUpdate : public ::testing::Test {
 protected:
  // A folder per test: processes of the previous one may still hold theirs.
  SelfUpdate()
      : folder_(L"self_" +
                win::Utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    itest::PutWwwFile("selfupdate/a.pak", "alpha");
    itest::PutWwwFile("selfupdate/downloadconfig.json",
                      "{\"file2Update\": {\"a.pak\": {\"link\": \"" +
                          win::WideToUtf8(itest::NginxUrl(L"/selfupdate/")) +
                          "\", \"checkType\": \"md5\", \"fileSize\": 5, \"md5\": \"" +
                          Md5Hex("alpha") + "\", \"path\": \"/\"}}}");
    folder_.PutApp(kWorkingCopy);
    folder_.PutSettings(GameSettings("selfupdate", 3));
    folder_.Write(L"a.pak", "alpha");
    folder_.Write(L"config.ini", kLocalConfig);
  }

  // Whether TextNowProgress of `pid` was ever given `caption`, for however short a time.
  bool Shown(DWORD pid, const std::wstring& caption) const {
    for (const std::wstring& text :
         captions_.Of(pid, ui::DesignOf(ui::LabelId::TextNowProgress).controlId))
      if (text == caption) return true;
    return false;
  }

  // Starts the launcher as the player does, and waits until the working copy
  // it made has run its self-update and ended.
  void StartLauncherUntilItsWorkingCopyEnds() {
    ASSERT_EQ(folder_.Start(kLauncher).WaitExit(20000), std::optional<DWORD>(0));
    const std::optional<DWORD> pid = folder_.WaitForProcess(kWorkingCopy, 10000);
    ASSERT_TRUE(pid);
    const uidriver::Process previous = uidriver::Attach(*pid);
    ASSERT_EQ(previous.WaitExit(60000), std::optional<DWORD>(0))
        << "it shows: " << win::WideToUtf8(WaitForDialog(*pid, 1000).text);
  }

  // A working copy of the new build runs the game update run to its end.
  void ExpectNewBuildRunning() {
    auto pid = folder_.WaitForProcess(kWorkingCopy, 30000);
    ASSERT_TRUE(pid);
    HWND window = WaitForMainWindow(*pid, 30000);
    ASSERT_TRUE(window);
    EXPECT_TRUE(uidriver::WaitUntil(
        [&] {
          return LabelText(window, ui::LabelId::TextAllProgress) ==
                 L"Game đã ở phiên bản mới nhất [3], hãy nhấn [Vào Game] để bắt đầu";
        },
        30000));
    const std::string next = NextBytes();
    EXPECT_TRUE(folder_.Read(kLauncher) == next);
    EXPECT_TRUE(folder_.Read(kWorkingCopy) == next);
    EXPECT_EQ(folder_.Read(L"config.ini"), kServerConfig);
    EXPECT_EQ(folder_.Processes(kWorkingCopy).size(), 1u);
    EXPECT_TRUE(folder_.Processes(kLauncher).empty());
  }

  // The previous build is back as the launcher, the user is told, and the
  // process ends.
  void ExpectRolledBack(const uidriver::Process& app) {
    HWND window = WaitForMainWindow(app.Pid());
    Dialog restored = WaitForDialog(app.Pid(), 30000);
    EXPECT_EQ(restored.text, kRestored);
    EXPECT_TRUE(folder_.Read(kLauncher) == AppBytes());
    EXPECT_EQ(LabelText(window, ui::LabelId::TextAllProgress), L"Đã tải xong config.ini mới...");
    EXPECT_EQ(folder_.Read(L"config.ini"), kServerConfig);
    Screenshot(window, L"self_update_rolled_back");
    ASSERT_TRUE(Answer(restored, uidriver::Button::kOk));
    EXPECT_EQ(app.WaitExit(10000), std::optional<DWORD>(0));
  }

  uidriver::CaptionLog captions_{CaptionHookDll()};
  InstallFolder folder_;
};

TEST_F(SelfUpdate, ANewBuildIsInstalledAndRestartedInto) {
  const std::string next = NextBytes();
  ASSERT_NE(Md5Hex(next), Md5Hex(AppBytes()));
  PublishUpdater(next, Md5Hex(next), kServerConfig);
  uidriver::Process app = folder_.Start(kWorkingCopy);
  EXPECT_EQ(app.WaitExit(60000), std::optional<DWORD>(0));
  ExpectNewBuildRunning();
}

// The launcher is the updater's own: read-only, it is still replaced, where
// it used to refuse every new build and roll back, start after start. The
// player starts it; the working copy it makes runs the self-update.
TEST_F(SelfUpdate, AReadOnlyLauncherTakesTheNewBuild) {
  ::SetFileAttributesW(folder_.File(kLauncher).c_str(), FILE_ATTRIBUTE_READONLY);
  const std::string next = NextBytes();
  PublishUpdater(next, Md5Hex(next), kServerConfig);
  ASSERT_NO_FATAL_FAILURE(StartLauncherUntilItsWorkingCopyEnds());
  ExpectNewBuildRunning();
}

// The updater built with an https update host, started as the player
// starts it: its working copy takes the new build and config.ini from the
// self-update folder over https and restarts into the new launcher.
TEST_F(SelfUpdate, OverHttpsTheLauncherTakesTheNewBuildAndRestartsIntoIt) {
  folder_.PutApp(kWorkingCopy, EnvPath("VD_HTTPS_EXE"));
  folder_.PutSettings(GameSettings("selfupdate", 3, "", WwwBase(itest::TlsServer::kGood)));
  const std::string next = NextBytes();
  PublishUpdater(next, Md5Hex(next), kServerConfig);
  const std::string served = "/KeVindoran/UpdateSelf_KEVD/";
  const std::string names[] = {"md5.txt", "AutoupdateVindoran.exe", "config.ini"};
  std::vector<int64_t> before;
  for (const std::string& name : names)
    before.push_back(itest::BodyBytesServedOverHttps(served + name + " "));

  ASSERT_NO_FATAL_FAILURE(StartLauncherUntilItsWorkingCopyEnds());
  ExpectNewBuildRunning();
  const size_t sizes[] = {32, next.size(), kServerConfig.size()};
  for (size_t i = 0; i < std::size(names); ++i)
    EXPECT_EQ(itest::BodyBytesServedOverHttps(served + names[i] + " ") - before[i],
              static_cast<int64_t>(sizes[i]))
        << names[i];
}

TEST_F(SelfUpdate, WithoutALauncherTheNewBuildIsFetchedWithoutChecking) {
  folder_.Remove(kLauncher);
  const std::string next = NextBytes();
  PublishUpdater(next, Md5Hex(next), kServerConfig);
  uidriver::Process app = folder_.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  EXPECT_EQ(app.WaitExit(60000), std::optional<DWORD>(0));
  EXPECT_TRUE(Shown(app.Pid(), kNewVersion));
  EXPECT_FALSE(Shown(app.Pid(), kChecking));
  ExpectNewBuildRunning();
}

TEST_F(SelfUpdate, APublishedDigestWithALineEndRollsBack) {
  const std::string next = NextBytes();
  PublishUpdater(next, Md5Hex(next) + "\r\n", kServerConfig);
  uidriver::Process app = folder_.Start(kWorkingCopy);
  ExpectRolledBack(app);
}

TEST_F(SelfUpdate, ANewLauncherThatCannotStartRollsBack) {
  const std::string notAProgram = "MZ, but not a program at all";
  PublishUpdater(notAProgram, Md5Hex(notAProgram), kServerConfig);
  uidriver::Process app = folder_.Start(kWorkingCopy);
  ExpectRolledBack(app);
}

// A roll-back from a read-only working copy (as an older launcher made it)
// restores a writable launcher and leaves no copy behind, so the next start
// is not refused again.
TEST_F(SelfUpdate, ARollBackLeavesNothingReadOnly) {
  for (const wchar_t* name : {kLauncher, kWorkingCopy})
    ::SetFileAttributesW(folder_.File(name).c_str(), FILE_ATTRIBUTE_READONLY);
  const std::string next = NextBytes();
  PublishUpdater(next, Md5Hex(next) + "\r\n", kServerConfig);
  uidriver::Process app = folder_.Start(kWorkingCopy);
  ExpectRolledBack(app);
  EXPECT_FALSE(folder_.IsReadOnly(kLauncher));
  EXPECT_FALSE(folder_.Exists(L"AutoupdateVindoran.exe.tmp"));
}

// Without a published digest nothing is replaced: the fetch's message, the
// IPv6 offer (declined here), then the game update run. Whether the offer
// comes at all is connection recovery's rule, with its own rows.
TEST_F(SelfUpdate, AnUnansweredDigestWithIPv6OnOffersFirst) {
  Tcpip6Parameters registry(Tcpip6Parameters::State::kDword, 0);
  itest::RemoveWwwFile("KeVindoran/UpdateSelf_KEVD/md5.txt");
  uidriver::Process app = folder_.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  Dialog failed = WaitForDialog(app.Pid(), 60000);
  EXPECT_EQ(failed.text.rfind(L"Lỗi khi kết nối: ", 0), 0u) << win::WideToUtf8(failed.text);
  const std::wstring end = L". Hãy báo cho admin để xử lý nhé (1).";
  EXPECT_TRUE(failed.text.size() > end.size() &&
              failed.text.compare(failed.text.size() - end.size(), end.size(), end) == 0);
  ASSERT_TRUE(Answer(failed, uidriver::Button::kOk)) << "the digest fetch's message";
  Dialog offer = WaitForDialog(app.Pid(), 10000);
  EXPECT_EQ(offer.text.rfind(L"Không thể kết nối sau 30 lần thử.", 0), 0u);
  ASSERT_TRUE(Answer(offer, uidriver::Button::kNo)) << "the IPv6 offer";
  EXPECT_TRUE(uidriver::WaitUntil(
      [&] {
        return LabelText(window, ui::LabelId::TextAllProgress) ==
               L"Game đã ở phiên bản mới nhất [3], hãy nhấn [Vào Game] để bắt đầu";
      },
      30000))
      << "the game update run's end";
  // Nothing else is pending: the next dialog is the one a click asks for.
  Dialog next = ClickForDialog(window, app.Pid(), ui::PictureId::b_Img_HomeLink, 10000);
  EXPECT_EQ(next.text, L"Không thể mở đường link ");
  EXPECT_TRUE(Answer(next, uidriver::Button::kOk)) << "the link button's message";
  EXPECT_TRUE(folder_.Read(kLauncher) == AppBytes());
  EXPECT_EQ(folder_.Read(L"config.ini"), kLocalConfig);
}

}  // namespace
}  // namespace e2e
