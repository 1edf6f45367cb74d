// The shipped configuration: the 32-bit exe built with the release toolchain
// and flags, differing from the shipped bytes only in its update host. Few
// scenarios, each the backbone of an x86_64 test: on machines that run
// 32-bit code through an emulator every process start takes about a minute,
// hence the long waits.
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
#include "waiting.h"
#include "win/strings.h"

namespace e2e {
namespace {

constexpr wchar_t kLauncher[] = L"AutoupdateVindoran.exe";
constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";
constexpr DWORD kProcessStartMs = 300000;  // one emulated start, with room to spare

// Started as the launcher: the working copy shows the window, finds its own
// digest published, brings the game from version 1 to 2 and starts the game.
// The settings it brings name the shortcut with a drive colon, which the run's
// end refuses before any shell call: under Wine with an emulated 32-bit side,
// a signal the server sends the UI thread while it is inside the shell link's
// calls can come back as a spurious fault ("Got unexpected trap -1") and
// leave the thread stuck. The x86_64 suite writes and reads the shortcut.
TEST(Shipped32, LauncherSelfCheckUpdateRunAndGameStart) {
  InstallFolder folder(L"shipped_run");  // publishes this exe as the current updater
  const std::string newSettings =
      GameSettings("shipped", 2) + "GameFile=Game.exe\r\nNameAutoupdate=C:Update Velmira\r\n";
  const std::vector<GameFile> files = {
      {"a.pak", "/", "new alpha"},
      {"b.pak", "/data/", "bravo"},
      {"ZuvazododoVu.ini", "/", newSettings},
  };
  PublishGame("shipped", files);
  folder.PutApp();
  folder.PutSettings(GameSettings("shipped", 1));
  folder.Write(L"a.pak", "old alpha");
  folder.PutGame(L"Game.exe");

  uidriver::Process launcher = folder.Start(kLauncher);
  EXPECT_EQ(launcher.WaitExit(kProcessStartMs), std::optional<DWORD>(0));
  auto pid = folder.WaitForProcess(kWorkingCopy, kProcessStartMs);
  ASSERT_TRUE(pid);
  HWND window = WaitForMainWindow(*pid, kProcessStartMs);
  ASSERT_TRUE(window);

  Dialog notice = WaitForDialog(*pid, kProcessStartMs);
  EXPECT_EQ(notice.text.rfind(L"Phát hiện có phiên bản mới\nSố file cần cập nhật: 3\n", 0), 0u)
      << win::WideToUtf8(notice.text);
  ASSERT_TRUE(Answer(notice, uidriver::Button::kOk));
  ExpectFinalText(window,
                  L"Cập nhật thành công từ phiên bản [1] lên phiên bản [2], hãy nhấn [Vào Game] để "
                  L"bắt đầu",
                  kProcessStartMs);
  Screenshot(window, L"shipped32_update_done");
  EXPECT_EQ(folder.Read(L"a.pak"), files[0].bytes);
  EXPECT_EQ(folder.Read(L"data\\b.pak"), files[1].bytes);
  EXPECT_EQ(folder.Read(L"ZuvazododoVu.ini"), newSettings);
  EXPECT_TRUE(folder.Read(kLauncher) == AppBytes());  // equal digests: nothing replaced

  ClickPicture(window, ui::PictureId::b_Img_EnterGame);
  EXPECT_TRUE(uidriver::WaitUntil([&] { return folder.Exists(L"game_started.txt"); }, 60000));
  uidriver::Process app = uidriver::Process(
      win::Handle(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid)), *pid);
  EXPECT_EQ(app.WaitExit(60000), std::optional<DWORD>(0));
}

// A second 32-bit build published: the working copy installs it and
// restarts into it. (The new build's run ends in the shell link's calls,
// where an emulated 32-bit side can stall, see above; the x86_64 suite
// follows the new build to the end of its run.)
TEST(Shipped32, SelfUpdateToTheNextBuildAndRestart) {
  InstallFolder folder(L"shipped_self");
  const std::string next = testfiles::ReadBytes(EnvPath("VD_NEXT_EXE"));
  ASSERT_NE(Md5Hex(next), Md5Hex(AppBytes()));
  PublishUpdater(next, Md5Hex(next), "[Client]\r\nWidth=800\r\n");
  PublishGame("shipped_self", {{"a.pak", "/", "alpha"}});
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings("shipped_self", 3));
  folder.Write(L"a.pak", "alpha");

  uidriver::Process app = folder.Start(kWorkingCopy);
  EXPECT_EQ(app.WaitExit(3 * kProcessStartMs), std::optional<DWORD>(0));
  EXPECT_TRUE(folder.Read(kLauncher) == next);
  // The new launcher makes a working copy of the new build, which finds its
  // digest published and goes on to the game.
  std::optional<DWORD> pid;
  ASSERT_TRUE(uidriver::WaitUntil(
      [&] {
        pid = folder.WaitForProcess(kWorkingCopy, 1000);
        return pid && folder.Read(kWorkingCopy) == next;
      },
      3 * kProcessStartMs));
  HWND window = WaitForMainWindow(*pid, kProcessStartMs);
  ASSERT_TRUE(window);
  Screenshot(window, L"shipped32_restarted");
  EXPECT_EQ(folder.Read(L"config.ini"), "[Client]\r\nWidth=800\r\n");
  EXPECT_TRUE(uidriver::FindProcesses(kLauncher).empty());
  EXPECT_EQ(uidriver::FindProcesses(kWorkingCopy).size(), 1u);
}

// The 32-bit build with a publisher key: the system's SHA-256 and ECDSA on
// Wine's 32-bit side verify md5.txt and the manifest, take the file that
// matches its signed entry and refuse the one changed after signing. The
// test ends with the refusal: the run's end writes the desktop link, where
// an emulated 32-bit side can stall (the x86_64 suite checks the ending).
TEST(Shipped32, SignedModeTakesOnlyWhatThePublisherSigned) {
  InstallFolder folder(L"shipped_signed");
  const std::wstring signedExe = EnvPath("VD_SIGNED_EXE");
  PublishSignedUpdater(testfiles::ReadBytes(signedExe), "[Config]\r\nFullScreen=0\r\n", {});
  PublishSignedGame("shipped_signed", {{"a.pak", "/", "new alpha"}, {"b.pak", "/", "new bravo"}});
  itest::PutWwwFile("shipped_signed/b.pak", "bad bravo");
  folder.PutApp(kWorkingCopy, signedExe);
  folder.PutSettings(GameSettings("shipped_signed", 1));
  folder.Write(L"a.pak", "old alpha");
  folder.Write(L"b.pak", "old bravo");

  uidriver::Process app = folder.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid(), kProcessStartMs);
  ASSERT_TRUE(window);
  Dialog notice = WaitForDialog(app.Pid(), kProcessStartMs);
  EXPECT_EQ(notice.text.rfind(L"Phát hiện có phiên bản mới\nSố file cần cập nhật: 2\n", 0), 0u)
      << win::WideToUtf8(notice.text);
  ASSERT_TRUE(Answer(notice, uidriver::Button::kOk));
  Dialog refused = WaitForDialog(app.Pid(), kProcessStartMs);
  EXPECT_EQ(refused.text, L"Lỗi: Tệp tải về không khớp với danh sách cập nhật đã ký: b.pak");
  ASSERT_TRUE(Answer(refused, uidriver::Button::kOk));
  // The refused download is removed and the old file kept.
  EXPECT_TRUE(uidriver::WaitUntil([&] { return !folder.Exists(L"b.pak.tmp"); }, 60000));
  EXPECT_EQ(folder.Read(L"a.pak"), "new alpha");
  EXPECT_EQ(folder.Read(L"b.pak"), "old bravo");
  EXPECT_TRUE(folder.Read(kLauncher) == testfiles::ReadBytes(signedExe));
}

}  // namespace
}  // namespace e2e
