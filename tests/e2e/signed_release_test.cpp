// The updater built with a publisher key (signed mode) against a test server
// that serves a signed release record: a signed release runs as any release
// does, and what a refusal does to the processes, the dialog and the next
// start (the refusals that replace nothing, and game files that are not
// their signed entries, are driven in-process in tests/integration).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs.h"
#include "digests.h"
#include "install_folder.h"
#include "processes.h"
#include "servers.h"
#include "test_files.h"
#include "test_publisher.h"
#include "ui/user_config_design.h"
#include "waiting.h"
#include "win/strings.h"
#include "window_waits.h"

namespace e2e {
namespace {

constexpr wchar_t kLauncher[] = L"AutoupdateVindoran.exe";
constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";
const std::string kLocalConfig = "[Client]\r\nWidth=1600\r\n";
const std::string kServerConfig = "[Client]\r\nWidth=800\r\n";

std::wstring NotInRelease(const std::wstring& name) {
  return L"Lỗi: Tệp " + name +
         L" trên server không khớp với bản phát hành đã ký. Bản cập nhật này đã bị từ chối.";
}

std::string SignedBytes() { return testfiles::ReadBytes(EnvPath("VD_SIGNED_EXE")); }
// Another build, so a run that trusts the server replaces its launcher.
std::string NextBytes() { return testfiles::ReadBytes(EnvPath("VD_NEXT_EXE")); }

// An install folder of the signed updater whose game is current at version 3.
class SignedRelease : public ::testing::Test {
 protected:
  SignedRelease()
      : folder_(L"signed_" +
                win::Utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    folder_.PutApp(kWorkingCopy, EnvPath("VD_SIGNED_EXE"));
    folder_.PutSettings(GameSettings(server_, 3));
    folder_.Write(L"config.ini", kLocalConfig);
    folder_.Write(L"a.pak", "alpha");
  }

  // Starts the working copy, answers the notice of two files to update and
  // waits for the run's success.
  void RunUpdateOfTwoFiles() {
    uidriver::Process app = folder_.Start(kWorkingCopy);
    HWND window = WaitForMainWindow(app.Pid());
    ASSERT_TRUE(window);
    Dialog notice = WaitForUpdateNotice(app.Pid(), 2);
    ASSERT_TRUE(Answer(notice, uidriver::Button::kOk));
    ExpectFinalText(window, L"Cập nhật phiên bản mới nhất [3] hãy nhấn [Vào Game] để bắt đầu");
  }

  // The signed updater current, the game current, the record as `fields` says.
  void PublishCurrent(const std::string& exe,
                      testfiles::RecordFields fields = itest::FreshRecord(1)) {
    PublishSignedRelease(server_, exe, kServerConfig, {{"a.pak", "/", "alpha"}}, fields);
  }

  const std::string server_ = "signed";
  InstallFolder folder_;
};

TEST_F(SignedRelease, ASignedGameReleaseRunsAsAnyRelease) {
  folder_.Write(L"b.pak", "old bravo");
  PublishSignedRelease(
      server_, SignedBytes(), kServerConfig,
      {{"a.pak", "/", "alpha"}, {"b.pak", "/", "new bravo"}, {"c.pak", "/", "charlie"}});
  RunUpdateOfTwoFiles();
  EXPECT_EQ(folder_.Read(L"b.pak"), "new bravo");
  EXPECT_EQ(folder_.Read(L"c.pak"), "charlie");
  EXPECT_TRUE(folder_.Read(kLauncher) == SignedBytes());
}

// The game folder that the publisher's kit published and signed before the
// suite ran (tests/e2e/CMakeLists.txt), its record naming the signed updater
// and the kit's config.ini, served here: what a publisher makes, a player's
// updater takes.
TEST_F(SignedRelease, AReleaseThePublishersKitSignedIsTaken) {
  const std::string exe = SignedBytes();
  PublishUpdater(exe, Md5Hex(exe),
                 testfiles::ReadBytes(EnvPath("VD_WWW") + L"\\..\\kit_release_self\\config.ini"));
  folder_.PutSettings(GameSettings("kit_release", 3));
  RunUpdateOfTwoFiles();
  const std::wstring published = EnvPath("VD_WWW") + L"\\kit_release\\";
  EXPECT_EQ(folder_.Read(L"a.pak"), testfiles::ReadBytes(published + L"a.pak"));
  EXPECT_EQ(folder_.Read(L"data\\b.pak"), testfiles::ReadBytes(published + L"data\\b.pak"));
  EXPECT_NE(testfiles::ReadBytes(published + L"downloadconfig.json").find("\"sha256\""),
            std::string::npos);
}

// The same files published with both keys, the expiry then renewed by the
// expiry key alone (tests/e2e/CMakeLists.txt): the updater built with both
// keys takes the release from the two-key record, with no one-key record
// beside it.
TEST_F(SignedRelease, AReleaseTheKitSignedWithBothKeysIsTakenByATwoKeyBuild) {
  const std::wstring twoKeyExe = EnvPath("VD_TWO_KEY_EXE");
  const std::string exe = testfiles::ReadBytes(twoKeyExe);
  folder_.PutApp(kWorkingCopy, twoKeyExe);
  PublishUpdater(exe, Md5Hex(exe),
                 testfiles::ReadBytes(EnvPath("VD_WWW") + L"\\..\\kit_two_keys_self\\config.ini"));
  itest::RemoveWwwFile("kit_two_keys/downloadconfig.json.release");
  folder_.PutSettings(GameSettings("kit_two_keys", 3));
  RunUpdateOfTwoFiles();
  const std::wstring published = EnvPath("VD_WWW") + L"\\kit_two_keys\\";
  EXPECT_EQ(folder_.Read(L"a.pak"), testfiles::ReadBytes(published + L"a.pak"));
  EXPECT_EQ(folder_.Read(L"data\\b.pak"), testfiles::ReadBytes(published + L"data\\b.pak"));
}

TEST_F(SignedRelease, ASignedUpdaterIsInstalledAndRestartedInto) {
  const std::string next = NextBytes();
  PublishCurrent(next);
  uidriver::Process app = folder_.Start(kWorkingCopy);
  EXPECT_EQ(app.WaitExit(90000), std::optional<DWORD>(0));
  EXPECT_TRUE(folder_.Read(kLauncher) == next);
  EXPECT_EQ(folder_.Read(L"config.ini"), kServerConfig);
  // The new build takes over as the working copy.
  EXPECT_TRUE(folder_.WaitForProcess(kWorkingCopy, 60000));
}

// The configuration dialog fetches the server's config.ini when the install
// has none: in signed mode only the one the release record names.
TEST_F(SignedRelease, TheDialogsDefaultSettingsFileMustBeTheRecordsToo) {
  testfiles::RecordFields otherConfig = itest::FreshRecord(1);
  otherConfig.config = itest::Recorded("[Client]\r\nWidth=640\r\n");
  PublishCurrent(SignedBytes(), otherConfig);
  folder_.Remove(L"config.ini");
  uidriver::Process app = folder_.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  ExpectFinalText(window, L"Game đã ở phiên bản mới nhất [3], hãy nhấn [Vào Game] để bắt đầu");

  ClickPicture(window, ui::PictureId::b_Img_Config);
  Dialog refusal = WaitForDialog(app.Pid(), 30000);
  EXPECT_EQ(refusal.text, NotInRelease(L"config.ini"));
  ASSERT_TRUE(Answer(refusal, uidriver::Button::kOk));
  auto dialog = uidriver::WaitForCaption(app.Pid(), ui::kConfigFormCaption, 20000);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(folder_.Exists(L"config.ini"));
  ::PostMessageW(dialog->hwnd, WM_CLOSE, 0, 0);
  ASSERT_TRUE(uidriver::WaitUntil([&] { return !::IsWindow(dialog->hwnd); }, 15000));

  // Named by the record, the same copy is taken.
  PublishCurrent(SignedBytes());
  ClickPicture(window, ui::PictureId::b_Img_Config);
  dialog = uidriver::WaitForCaption(app.Pid(), ui::kConfigFormCaption, 30000);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(folder_.Read(L"config.ini"), kServerConfig);
  ::PostMessageW(dialog->hwnd, WM_CLOSE, 0, 0);
}

// A settings file the record does not name stays out, while the launcher
// it names is taken and restarted into: the rows of the other refusals,
// which replace nothing, run in-process.
TEST_F(SignedRelease, ASettingsFileTheRecordDoesNotNameStaysOutOfARestart) {
  const std::string next = NextBytes();
  testfiles::RecordFields otherConfig = itest::FreshRecord(1);
  otherConfig.config = itest::Recorded("[Client]\r\nWidth=640\r\n");
  PublishCurrent(next, otherConfig);
  uidriver::Process app = folder_.Start(kWorkingCopy);
  ASSERT_TRUE(WaitForMainWindow(app.Pid()));
  Dialog refusal = WaitForDialog(app.Pid(), 60000);
  EXPECT_EQ(refusal.text, NotInRelease(L"config.ini"));
  ASSERT_TRUE(Answer(refusal, uidriver::Button::kOk));
  EXPECT_EQ(app.WaitExit(60000), std::optional<DWORD>(0));
  EXPECT_TRUE(folder_.Read(kLauncher) == next);
  EXPECT_EQ(folder_.Read(L"config.ini"), kLocalConfig);
}

// Release 5 installed, the updater closed; then release 4 served again, with
// an older updater and older game files: the next start refuses it from the
// number it kept in the registry, replaces nothing and leaves [Vào Game]
// usable.
TEST_F(SignedRelease, AnOlderReleaseServedAgainIsRefusedAfterARestart) {
  folder_.Write(L"b.pak", "old bravo");
  folder_.PutGame(L"Game.exe");
  PublishSignedRelease(
      server_, SignedBytes(), kServerConfig,
      {{"a.pak", "/", "alpha"}, {"b.pak", "/", "new bravo"}, {"c.pak", "/", "charlie"}},
      itest::FreshRecord(5));
  RunUpdateOfTwoFiles();
  uidriver::KillAllIn(folder_.path());

  PublishSignedRelease(server_, NextBytes(), kServerConfig,
                       {{"a.pak", "/", "alpha"}, {"b.pak", "/", "old bravo"}},
                       itest::FreshRecord(4));
  uidriver::Process app = folder_.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  Dialog refusal = WaitForDialog(app.Pid(), 60000);
  EXPECT_EQ(refusal.text,
            L"Lỗi: Bản phát hành trên server (số 4) cũ hơn bản đã cài (số 5). Bản cập nhật này "
            L"đã bị từ chối.");
  ASSERT_TRUE(Answer(refusal, uidriver::Button::kOk));
  // The buttons unlock after the box has closed, in the step that empties
  // the status line: a click before it would hit a locked button.
  ASSERT_TRUE(uidriver::WaitUntil(
      [&] { return LabelText(window, ui::LabelId::TextNowProgress).empty(); }, 30000));
  ASSERT_TRUE(ClickPictureUntil(window, app.Pid(), ui::PictureId::b_Img_EnterGame,
                                [&] { return folder_.Exists(L"game_started.txt"); }));
  EXPECT_EQ(WaitForDialog(app.Pid(), 0).text, L"") << "a box instead of the game";
  EXPECT_EQ(folder_.WaitForGameStart(30000), std::optional<std::wstring>(folder_.path()))
      << "[Vào Game] after the refusal";
  EXPECT_TRUE(folder_.Read(kLauncher) == SignedBytes());
  EXPECT_EQ(folder_.Read(L"b.pak"), "new bravo");
  EXPECT_EQ(folder_.Read(L"c.pak"), "charlie");
  EXPECT_EQ(folder_.Read(L"config.ini"), kLocalConfig);
}

}  // namespace
}  // namespace e2e
