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
#include "update/release_store.h"
#include "waiting.h"
#include "win/strings.h"

namespace e2e {
namespace {

constexpr wchar_t kLauncher[] = L"AutoupdateVindoran.exe";
constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";
// What the folder's processes show in boxes, for a wait that gave up.
std::string BoxesIn(const InstallFolder& folder) {
  std::string boxes;
  for (DWORD pid : uidriver::FindProcessesIn(folder.path())) {
    const Dialog box = WaitForDialog(pid, 0);
    if (box.hwnd)
      boxes += "\n  box of process " + std::to_string(pid) + ": " + win::WideToUtf8(box.text);
  }
  return boxes.empty() ? "\n  no box is shown" : boxes;
}

// One emulated process start with room to spare: each wait below covers one
// start (and what that process does), never several.
constexpr DWORD kProcessStartMs = 300000;

// Started as the launcher with a second 32-bit build published: the working
// copy installs that build and restarts into it; the new working copy finds
// its own digest published, brings the game from version 1 to 2 over https
// (the test CA in the 32-bit side's root store) and starts the game. One
// chain, so no emulated start is paid twice.
// The settings it brings name the shortcut with a drive colon, which the run's
// end refuses before any shell call: under Wine with an emulated 32-bit side,
// a signal the server sends the UI thread while it is inside the shell link's
// calls can come back as a spurious fault ("Got unexpected trap -1") and
// leave the thread stuck. The x86_64 suite writes and reads the shortcut.
TEST(Shipped32, LauncherSelfUpdateRestartUpdateRunAndGameStart) {
  InstallFolder folder(L"shipped_run");
  const std::string next = testfiles::ReadBytes(EnvPath("VD_NEXT_EXE"));
  ASSERT_NE(Md5Hex(next), Md5Hex(AppBytes()));
  PublishUpdater(next, Md5Hex(next), "[Client]\r\nWidth=800\r\n");
  const std::string https = WwwBase(itest::TlsServer::kGood);
  const std::string newSettings = GameSettings("shipped", 2, "", https) +
                                  "GameFile=Game.exe\r\nNameAutoupdate=C:Update Velmira\r\n";
  const std::vector<GameFile> files = {
      {"a.pak", "/", "new alpha"},
      {"b.pak", "/data/", "bravo"},
      {"ZuvazododoVu.ini", "/", newSettings},
  };
  const std::string manifest = PublishGame("shipped", files, "", https);
  folder.PutApp();
  folder.PutSettings(GameSettings("shipped", 1, "", https));
  const int64_t overHttpsBefore = itest::BodyBytesServedOverHttps("/shipped/");
  folder.Write(L"a.pak", "old alpha");
  folder.PutGame(L"Game.exe");

  uidriver::Process launcher = folder.Start(kLauncher);
  ASSERT_EQ(launcher.WaitExit(kProcessStartMs), std::optional<DWORD>(0))
      << "the first launcher's end";
  // Followed by its processes, never by reading the launcher or the working
  // copy while they may change: Wine refuses to replace or delete a file that
  // any process holds open, this test's reads included.
  const std::optional<DWORD> old = folder.WaitForProcess(kWorkingCopy, kProcessStartMs);
  ASSERT_TRUE(old) << "the old working copy";
  const uidriver::Process oldCopy = uidriver::Attach(*old);
  uidriver::WaitUntil([&] { return oldCopy.WaitExit(0) || WaitForDialog(*old, 0).hwnd; },
                      kProcessStartMs);
  ASSERT_EQ(oldCopy.WaitExit(0), std::optional<DWORD>(0))
      << "the old working copy's self-update and restart" << BoxesIn(folder);
  std::optional<DWORD> pid = folder.WaitForProcess(kWorkingCopy, kProcessStartMs);
  ASSERT_TRUE(pid) << "the next build's working copy" << BoxesIn(folder);
  EXPECT_TRUE(folder.Read(kLauncher) == next)
      << "the old working copy's download of the next build";
  EXPECT_TRUE(folder.Read(kWorkingCopy) == next) << "the next build's launcher's copy of itself";
  HWND window = WaitForMainWindow(*pid, kProcessStartMs);
  ASSERT_TRUE(window) << "the next build's main window";
  EXPECT_EQ(folder.Read(L"config.ini"), "[Client]\r\nWidth=800\r\n");
  EXPECT_TRUE(
      uidriver::WaitUntil([&] { return folder.Processes(kLauncher).empty(); }, kProcessStartMs))
      << "the next build's launcher's end";
  EXPECT_EQ(folder.Processes(kWorkingCopy).size(), 1u);

  Dialog notice = WaitForDialog(*pid, kProcessStartMs);
  EXPECT_EQ(notice.text.rfind(L"Phát hiện có phiên bản mới\nSố file cần cập nhật: 3\n", 0), 0u)
      << win::WideToUtf8(notice.text);
  ASSERT_TRUE(Answer(notice, uidriver::Button::kOk)) << "the notice";
  ExpectFinalText(window,
                  L"Cập nhật thành công từ phiên bản [1] lên phiên bản [2], hãy nhấn [Vào Game] để "
                  L"bắt đầu",
                  kProcessStartMs);
  Screenshot(window, L"shipped32_update_done");
  EXPECT_EQ(folder.Read(L"a.pak"), files[0].bytes);
  EXPECT_EQ(folder.Read(L"data\\b.pak"), files[1].bytes);
  EXPECT_EQ(folder.Read(L"ZuvazododoVu.ini"), newSettings);
  EXPECT_TRUE(folder.Read(kLauncher) == next);  // its digest is the published one: kept
  // The manifest and each file, once and whole, over https.
  EXPECT_EQ(itest::BodyBytesServedOverHttps("/shipped/") - overHttpsBefore,
            static_cast<int64_t>(manifest.size() + files[0].bytes.size() + files[1].bytes.size() +
                                 newSettings.size()));

  const auto started = [&] { return !folder.Read(L"game_started.txt").empty(); };
  ClickPictureUntil(window, *pid, ui::PictureId::b_Img_EnterGame, started, kProcessStartMs);
  EXPECT_TRUE(uidriver::WaitUntil(started, kProcessStartMs)) << "the game's start";
  const uidriver::Process app = uidriver::Attach(*pid);
  EXPECT_EQ(app.WaitExit(kProcessStartMs), std::optional<DWORD>(0))
      << "the updater's end after the game start";
}

// The 32-bit build with a publisher key: the system's SHA-256 and ECDSA on
// Wine's 32-bit side verify the release record, the manifest against it,
// take the file that matches its signed entry and refuse the one changed
// after signing; the accepted release number is kept in the registry. The
// test ends with the refusal: the run's end writes the desktop link, where
// an emulated 32-bit side can stall (the x86_64 suite checks the ending).
// a.pak comes in blocks: only the block that changed crosses the wire.
TEST(Shipped32, SignedModeTakesOnlyWhatThePublisherSigned) {
  InstallFolder folder(L"shipped_signed");
  const std::wstring signedExe = EnvPath("VD_SIGNED_EXE");
  std::string oldAlpha(512 * 1024, '\0');
  for (size_t i = 0; i < oldAlpha.size(); ++i) oldAlpha[i] = static_cast<char>(i * 131 / 17);
  std::string newAlpha = oldAlpha;
  newAlpha.replace(200000, 5000, 5000, 'a');
  GameFile alpha{"a.pak", "/", newAlpha};
  alpha.blockIndex = true;
  PublishSignedRelease("shipped_signed", testfiles::ReadBytes(signedExe),
                       "[Config]\r\nFullScreen=0\r\n", {alpha, {"b.pak", "/", "new bravo"}},
                       itest::FreshRecord(9));
  itest::PutWwwFile("shipped_signed/b.pak", "bad bravo");
  folder.PutApp(kWorkingCopy, signedExe);
  folder.PutSettings(GameSettings("shipped_signed", 1));
  folder.Write(L"a.pak", oldAlpha);
  folder.Write(L"b.pak", "old bravo");
  const int64_t alphaBefore = itest::BodyBytesServed("/shipped_signed/a.pak ");

  uidriver::Process app = folder.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid(), kProcessStartMs);
  ASSERT_TRUE(window) << "the main window";
  Dialog notice = WaitForDialog(app.Pid(), kProcessStartMs);
  EXPECT_EQ(notice.text.rfind(L"Phát hiện có phiên bản mới\nSố file cần cập nhật: 2\n", 0), 0u)
      << win::WideToUtf8(notice.text);
  ASSERT_TRUE(Answer(notice, uidriver::Button::kOk)) << "the notice";
  Dialog refused = WaitForDialog(app.Pid(), kProcessStartMs);
  EXPECT_EQ(refused.text, L"Lỗi: Tệp tải về không khớp với danh sách cập nhật đã ký: b.pak");
  ASSERT_TRUE(Answer(refused, uidriver::Button::kOk)) << "the refusal";
  // The refused download is removed and the old file kept.
  EXPECT_TRUE(uidriver::WaitUntil([&] { return !folder.Exists(L"b.pak.tmp"); }, kProcessStartMs))
      << "the refused download's removal";
  EXPECT_TRUE(folder.Read(L"a.pak") == newAlpha);
  EXPECT_EQ(itest::BodyBytesServed("/shipped_signed/a.pak "), alphaBefore + 65536);
  EXPECT_EQ(folder.Read(L"b.pak"), "old bravo");
  EXPECT_TRUE(folder.Read(kLauncher) == testfiles::ReadBytes(signedExe));
  EXPECT_EQ(update::HighestRelease(folder.path()), std::optional<uint64_t>(9));
}

}  // namespace
}  // namespace e2e
