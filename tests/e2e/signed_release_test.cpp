// The updater built with a publisher key (signed mode) against a test server
// that serves signatures: a signed release runs as any release does, and
// what a refused signature does to the processes and the dialog (the
// refusals that replace nothing, and game files that are not their signed
// entries, are driven in-process in tests/integration).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs.h"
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

std::wstring BadSignature(const std::wstring& name) {
  return L"Lỗi: Chữ ký số của tệp " + name +
         L" không hợp lệ hoặc bị thiếu. Bản cập nhật này đã bị từ chối.";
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
    Dialog notice = WaitForDialog(app.Pid(), 60000);
    EXPECT_EQ(notice.text.rfind(L"Phát hiện có phiên bản mới\nSố file cần cập nhật: 2\n", 0), 0u)
        << win::WideToUtf8(notice.text);
    ASSERT_TRUE(Answer(notice, uidriver::Button::kOk));
    ExpectFinalText(window, L"Cập nhật phiên bản mới nhất [3] hãy nhấn [Vào Game] để bắt đầu");
  }

  void PublishCurrentGame(Signature manifest = Signature::kValid) {
    PublishSignedGame(server_, {{"a.pak", "/", "alpha"}}, manifest);
  }

  const std::string server_ = "signed";
  InstallFolder folder_;
};

TEST_F(SignedRelease, ASignedGameReleaseRunsAsAnyRelease) {
  PublishSignedUpdater(SignedBytes(), kServerConfig, {});
  folder_.Write(L"b.pak", "old bravo");
  PublishSignedGame(
      server_, {{"a.pak", "/", "alpha"}, {"b.pak", "/", "new bravo"}, {"c.pak", "/", "charlie"}});
  RunUpdateOfTwoFiles();
  EXPECT_EQ(folder_.Read(L"b.pak"), "new bravo");
  EXPECT_EQ(folder_.Read(L"c.pak"), "charlie");
  EXPECT_TRUE(folder_.Read(kLauncher) == SignedBytes());
}

// The game folder that the publisher's kit published and signed before the
// suite ran (tests/e2e/CMakeLists.txt): what a publisher makes, a player's
// updater takes.
TEST_F(SignedRelease, AReleaseThePublishersKitSignedIsTaken) {
  PublishSignedUpdater(SignedBytes(), kServerConfig, {});
  folder_.PutSettings(GameSettings("kit_release", 3));
  RunUpdateOfTwoFiles();
  const std::wstring published = EnvPath("VD_WWW") + L"\\kit_release\\";
  EXPECT_EQ(folder_.Read(L"a.pak"), testfiles::ReadBytes(published + L"a.pak"));
  EXPECT_EQ(folder_.Read(L"data\\b.pak"), testfiles::ReadBytes(published + L"data\\b.pak"));
  EXPECT_NE(testfiles::ReadBytes(published + L"downloadconfig.json").find("\"sha256\""),
            std::string::npos);
}

TEST_F(SignedRelease, ASignedUpdaterIsInstalledAndRestartedInto) {
  const std::string next = NextBytes();
  PublishSignedUpdater(next, kServerConfig, {});
  PublishCurrentGame();
  uidriver::Process app = folder_.Start(kWorkingCopy);
  EXPECT_EQ(app.WaitExit(90000), std::optional<DWORD>(0));
  EXPECT_TRUE(folder_.Read(kLauncher) == next);
  EXPECT_EQ(folder_.Read(L"config.ini"), kServerConfig);
  // The new build takes over as the working copy.
  EXPECT_TRUE(folder_.WaitForProcess(kWorkingCopy, 60000));
}

// The configuration dialog fetches the server's config.ini when the install
// has none: in signed mode only with its signature.
TEST_F(SignedRelease, TheDialogsDefaultSettingsFileNeedsItsSignatureToo) {
  PublishSignedUpdater(SignedBytes(), kServerConfig,
                       {Signature::kValid, Signature::kValid, Signature::kForged});
  PublishCurrentGame();
  folder_.Remove(L"config.ini");
  uidriver::Process app = folder_.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  ExpectFinalText(window, L"Game đã ở phiên bản mới nhất [3], hãy nhấn [Vào Game] để bắt đầu");

  ClickPicture(window, ui::PictureId::b_Img_Config);
  Dialog refusal = WaitForDialog(app.Pid(), 30000);
  EXPECT_EQ(refusal.text, BadSignature(L"config.ini"));
  ASSERT_TRUE(Answer(refusal, uidriver::Button::kOk));
  auto dialog = uidriver::WaitForCaption(app.Pid(), ui::kConfigFormCaption, 20000);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(folder_.Exists(L"config.ini"));
  ::PostMessageW(dialog->hwnd, WM_CLOSE, 0, 0);
  ASSERT_TRUE(uidriver::WaitUntil([&] { return !::IsWindow(dialog->hwnd); }, 15000));

  // Signed, the same copy is taken.
  PublishSignedUpdater(SignedBytes(), kServerConfig, {});
  ClickPicture(window, ui::PictureId::b_Img_Config);
  dialog = uidriver::WaitForCaption(app.Pid(), ui::kConfigFormCaption, 30000);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(folder_.Read(L"config.ini"), kServerConfig);
  ::PostMessageW(dialog->hwnd, WM_CLOSE, 0, 0);
}

// A settings file without its signature stays out, while the signed
// launcher beside it is taken and restarted into: the rows of the other
// signed files, which replace nothing, run in-process.
TEST_F(SignedRelease, AnUnsignedSettingsFileStaysOutOfARestartIntoTheSignedLauncher) {
  const std::string next = NextBytes();
  PublishSignedUpdater(next, kServerConfig,
                       {Signature::kValid, Signature::kValid, Signature::kForged});
  PublishCurrentGame();
  uidriver::Process app = folder_.Start(kWorkingCopy);
  ASSERT_TRUE(WaitForMainWindow(app.Pid()));
  Dialog refusal = WaitForDialog(app.Pid(), 60000);
  EXPECT_EQ(refusal.text, BadSignature(L"config.ini"));
  ASSERT_TRUE(Answer(refusal, uidriver::Button::kOk));
  EXPECT_EQ(app.WaitExit(60000), std::optional<DWORD>(0));
  EXPECT_TRUE(folder_.Read(kLauncher) == next);
  EXPECT_EQ(folder_.Read(L"config.ini"), kLocalConfig);
}

}  // namespace
}  // namespace e2e
