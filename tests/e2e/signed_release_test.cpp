// The updater built with a publisher key (signed mode) against a test server
// that serves signatures: a signed release runs as any release does; a
// forged or missing signature on any of the four signed files replaces
// nothing and says so; a game file changed after signing is refused.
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

// Each signed file in turn without a good signature, forged and missing by
// turns (every kind of bad signature, on one fetch, is in
// tests/integration/signature_fetch_test.cpp); the rest of the release is
// signed and would replace the launcher.
TEST(SignedReleaseRefusals, AFileWithoutItsSignatureReplacesNothing) {
  struct Row {
    const char* name;
    Signatures signatures;
  };
  const Row rows[] = {
      {"digest_forged", {Signature::kForged}},
      {"launcher_missing", {Signature::kValid, Signature::kMissing}},
      {"config_forged", {Signature::kValid, Signature::kValid, Signature::kForged}},
      {"manifest_missing",
       {Signature::kValid, Signature::kValid, Signature::kValid, Signature::kMissing}},
  };
  const std::string next = NextBytes();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Signatures& s = row.signatures;
    InstallFolder folder(L"signed_refused_" + win::Utf8ToWide(row.name));
    folder.PutApp(kWorkingCopy, EnvPath("VD_SIGNED_EXE"));
    folder.PutSettings(GameSettings("signed_refused", 3));
    folder.Write(L"config.ini", kLocalConfig);
    folder.Write(L"a.pak", "old alpha");
    const bool manifestRow = s.manifest != Signature::kValid;
    // A manifest row keeps the updater as it is, so the run reaches the manifest.
    PublishSignedUpdater(manifestRow ? SignedBytes() : next, kServerConfig, s);
    PublishSignedGame("signed_refused", {{"a.pak", "/", "new alpha"}}, s.manifest);

    uidriver::Process app = folder.Start(kWorkingCopy);
    HWND window = WaitForMainWindow(app.Pid());
    ASSERT_TRUE(window);
    const std::wstring refusedFile = s.digest != Signature::kValid     ? L"md5.txt"
                                     : s.launcher != Signature::kValid ? L"AutoupdateVindoran.exe"
                                     : s.config != Signature::kValid   ? L"config.ini"
                                                                       : L"downloadconfig.json";
    Dialog refusal = WaitForDialog(app.Pid(), 60000);
    EXPECT_EQ(refusal.text, BadSignature(refusedFile));
    ASSERT_TRUE(Answer(refusal, uidriver::Button::kOk));

    if (s.config != Signature::kValid) {
      // The signed launcher is in; the unsigned settings file is not.
      EXPECT_EQ(app.WaitExit(60000), std::optional<DWORD>(0));
      EXPECT_TRUE(folder.Read(kLauncher) == next);
      EXPECT_EQ(folder.Read(L"config.ini"), kLocalConfig);
      continue;
    }
    EXPECT_TRUE(folder.Read(kLauncher) == SignedBytes());
    EXPECT_EQ(folder.Read(L"config.ini"), kLocalConfig);
    if (manifestRow) {
      // As for a manifest that cannot be read: its message, and no file touched.
      Dialog parse = WaitForDialog(app.Pid(), 30000);
      EXPECT_EQ(parse.text, L"Lỗi phân tích nội dung JSON!");
      ASSERT_TRUE(Answer(parse, uidriver::Button::kOk));
      EXPECT_EQ(folder.Read(L"a.pak"), "old alpha");
      continue;
    }
    // The self-update is skipped; the game update run goes on with this updater.
    Dialog notice = WaitForDialog(app.Pid(), 30000);
    EXPECT_EQ(notice.text.rfind(L"Phát hiện có phiên bản mới\nSố file cần cập nhật: 1\n", 0), 0u);
    ASSERT_TRUE(Answer(notice, uidriver::Button::kOk));
    ExpectFinalText(window, L"Cập nhật phiên bản mới nhất [3] hãy nhấn [Vào Game] để bắt đầu");
    EXPECT_EQ(folder.Read(L"a.pak"), "new alpha");
    EXPECT_TRUE(app.IsRunning());
    EXPECT_TRUE(folder.Read(kLauncher) == SignedBytes());
  }
}

TEST_F(SignedRelease, AGameFileThatIsNotItsSignedEntryIsRefusedAndTheOldOneKept) {
  PublishSignedUpdater(SignedBytes(), kServerConfig, {});
  folder_.Write(L"b.pak", "old bravo");
  folder_.Write(L"c.pak", "old charlie");
  folder_.Write(L"d.pak", "old delta");
  // b.pak changed on the server after signing (same size); c.pak's entry
  // carries the right MD5 but another file's SHA-256.
  std::string members = SignedEntry(server_, "a.pak", "alpha", Sha256Hex("alpha")) + "," +
                        SignedEntry(server_, "b.pak", "new bravo", Sha256Hex("new bravo")) + "," +
                        SignedEntry(server_, "c.pak", "new charlie", Sha256Hex("other bytes")) +
                        "," + SignedEntry(server_, "d.pak", "new delta", Sha256Hex("new delta"));
  PutSignedWwwFile(server_ + "/downloadconfig.json", "{\"file2Update\": {" + members + "}}");
  itest::PutWwwFile(server_ + "/a.pak", "alpha");
  itest::PutWwwFile(server_ + "/b.pak", "bad bravo");
  itest::PutWwwFile(server_ + "/c.pak", "new charlie");
  itest::PutWwwFile(server_ + "/d.pak", "new delta");

  uidriver::Process app = folder_.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  Dialog notice = WaitForDialog(app.Pid(), 60000);
  EXPECT_EQ(notice.text.rfind(L"Phát hiện có phiên bản mới\nSố file cần cập nhật: 3\n", 0), 0u);
  ASSERT_TRUE(Answer(notice, uidriver::Button::kOk));
  for (const wchar_t* name : {L"b.pak", L"c.pak"}) {
    Dialog refused = WaitForDialog(app.Pid(), 30000);
    EXPECT_EQ(refused.text,
              std::wstring(L"Lỗi: Tệp tải về không khớp với danh sách cập nhật đã ký: ") + name);
    ASSERT_TRUE(Answer(refused, uidriver::Button::kOk));
  }
  ExpectFinalText(window,
                  L"Cập nhật chưa hoàn tất: 2 tệp tin tải về không thành công. Hãy nhấn [Cập nhật "
                  L"lại] để thử lại.");
  EXPECT_EQ(folder_.Read(L"b.pak"), "old bravo");
  EXPECT_EQ(folder_.Read(L"c.pak"), "old charlie");
  EXPECT_EQ(folder_.Read(L"d.pak"), "new delta");
  EXPECT_FALSE(folder_.Exists(L"b.pak.tmp"));
  EXPECT_FALSE(folder_.Exists(L"c.pak.tmp"));
}

}  // namespace
}  // namespace e2e
