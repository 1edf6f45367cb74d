// The game update run with the real exe: a manifest and files served by
// nginx, an install folder on disk, the window read and answered from outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caption_log.h"
#include "dialog_icon.h"
#include "dialogs.h"
#include "install_folder.h"
#include "processes.h"
#include "servers.h"
#include "waiting.h"

namespace e2e {
namespace {

constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";

// Unlocked buttons answer with their own action: a link that cannot be
// opened gives the link's message (naming it) instead of the busy one.
std::wstring ButtonAnswer(HWND window, DWORD pid,
                          ui::PictureId button = ui::PictureId::b_Img_HomeLink) {
  ClickPicture(window, button);
  Dialog d = WaitForDialog(pid, 10000);
  EXPECT_TRUE(Answer(d, uidriver::Button::kOk));
  return d.text;
}

// The texts of a label that start with `prefix`, in the order shown.
std::vector<std::wstring> Shown(const uidriver::CaptionLog& log, DWORD pid, ui::LabelId label,
                                const std::wstring& prefix) {
  std::vector<std::wstring> texts;
  for (const std::wstring& text : log.Of(pid, ui::DesignOf(label).controlId))
    if (text.rfind(prefix, 0) == 0) texts.push_back(text);
  return texts;
}

TEST(UpdateRun, EveryFileCurrent) {
  InstallFolder folder(L"run_current");
  std::vector<GameFile> files = {{"a.pak", "/", "alpha"}, {"b.pak", "/data/", "bravo", "fileSize"}};
  PublishGame("current", files);
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings("current", 7));
  folder.Write(L"a.pak", "alpha");
  ::CreateDirectoryW(folder.File(L"data").c_str(), nullptr);
  folder.Write(L"data\\b.pak", "bravo");

  folder.PutGame(L"Game.exe");
  uidriver::Process game = folder.Start(L"Game.exe");  // must survive: nothing to update
  uidriver::Process app = folder.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  ExpectFinalText(window, L"Game đã ở phiên bản mới nhất [7], hãy nhấn [Vào Game] để bắt đầu");
  EXPECT_EQ(BarPosition(window, ui::DesignOf(ui::BarId::ProgressBar1).controlId), 100);
  EXPECT_EQ(BarPosition(window, ui::DesignOf(ui::BarId::ProgressBar2).controlId), 100);
  EXPECT_EQ(LabelText(window, ui::LabelId::textPhanTram1), L"100%");
  EXPECT_EQ(LabelText(window, ui::LabelId::textPhanTram2), L"100%");
  EXPECT_EQ(ButtonAnswer(window, app.Pid()), L"Không thể mở đường link ");
  EXPECT_TRUE(game.IsRunning());
  game.Kill();
}

TEST(UpdateRun, ThreeOutdatedFilesCloseTheGameAndReachTheNewVersion) {
  uidriver::CaptionLog captions(CaptionHookDll());
  InstallFolder folder(L"run_outdated");
  // The new settings name other links: the buttons must use what the run's
  // end re-reads, not what start-up read. Neither link can be opened, so
  // each button's message names the link it tried.
  const std::string newSettings =
      GameSettings("outdated", 9,
                   "ForumLink=C:\\vdtest\\no_forum_page\r\nIndexLink=C:\\vdtest\\no_home_page\r\n");
  std::vector<GameFile> files = {
      {"a.pak", "/", std::string(3 * 1048576, 'a')},
      {"b.pak", "/data/maps/", "new bravo"},   // a folder that does not exist yet
      {"ZuvazododoVu.ini", "/", newSettings},  // a new version comes with the files
  };
  PublishGame("outdated", files);
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings(
      "outdated", 7,
      "IndexLink=C:\\vdtest\\old_home_page\r\nForumLink=C:\\vdtest\\old_forum_page\r\n"));
  folder.Write(L"a.pak", "old alpha");
  folder.PutGame(L"Game.exe");
  ::CreateDirectoryW(folder.File(L"other").c_str(), nullptr);
  folder.PutGame(L"other\\game.exe");
  uidriver::Process game = folder.Start(L"Game.exe");
  uidriver::Process lowerCaseGame = folder.Start(L"other\\game.exe");

  uidriver::Process app = folder.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  Dialog notice = WaitForDialog(app.Pid(), 30000);
  EXPECT_EQ(
      notice.text,
      L"Phát hiện có phiên bản mới\nSố file cần cập nhật: 3\nDung lượng cần tải: 3.0 MB\n"
      L"Chương trình sẽ đóng toàn bộ game Sorvalen đang chạy trên máy để tiến hành cập nhật!");
  EXPECT_EQ(uidriver::DialogButtons(notice.hwnd), std::vector<std::wstring>{L"OK"});
  EXPECT_EQ(uidriver::IconOf(notice.hwnd), uidriver::DialogIcon::kInformation);
  EXPECT_TRUE(game.IsRunning());  // only after the notice
  Screenshot(window, L"update_notice");
  ASSERT_TRUE(Answer(notice, uidriver::Button::kOk));

  ExpectFinalText(
      window,
      L"Cập nhật thành công từ phiên bản [7] lên phiên bản [9], hãy nhấn [Vào Game] để bắt đầu");
  Screenshot(window, L"update_done");
  // Every step was shown, however briefly: each file's name, then the count
  // and the share done, cut toward zero.
  EXPECT_EQ(Shown(captions, app.Pid(), ui::LabelId::TextNowProgress, L"Đang tải: "),
            (std::vector<std::wstring>{L"Đang tải: a.pak", L"Đang tải: b.pak",
                                       L"Đang tải: ZuvazododoVu.ini"}));
  EXPECT_EQ(Shown(captions, app.Pid(), ui::LabelId::TextAllFile, L"Số file đã tải: "),
            (std::vector<std::wstring>{L"Số file đã tải: 0/3", L"Số file đã tải: 1/3",
                                       L"Số file đã tải: 2/3", L"Số file đã tải: 3/3"}));
  EXPECT_EQ(Shown(captions, app.Pid(), ui::LabelId::textPhanTram2, L""),
            (std::vector<std::wstring>{L"33%", L"66%", L"100%"}));
  EXPECT_EQ(game.WaitExit(5000), std::optional<DWORD>(0));
  EXPECT_TRUE(lowerCaseGame.IsRunning());
  EXPECT_EQ(folder.Read(L"a.pak"), files[0].bytes);
  EXPECT_EQ(folder.Read(L"data\\maps\\b.pak"), files[1].bytes);
  EXPECT_EQ(folder.Read(L"ZuvazododoVu.ini"), newSettings);
  EXPECT_EQ(LabelText(window, ui::LabelId::TextPhienBan), L"Phiên bản: 9");
  EXPECT_EQ(BarPosition(window, ui::DesignOf(ui::BarId::ProgressBar1).controlId), 100);
  EXPECT_EQ(LabelText(window, ui::LabelId::textPhanTram2), L"100%");
  EXPECT_EQ(LabelText(window, ui::LabelId::TextAllFile), L"");
  EXPECT_EQ(ButtonAnswer(window, app.Pid()), L"Không thể mở đường link C:\\vdtest\\no_home_page");
  EXPECT_EQ(ButtonAnswer(window, app.Pid(), ui::PictureId::b_Img_FacebookLink),
            L"Không thể mở đường link C:\\vdtest\\no_forum_page");
}

TEST(UpdateRun, TheReUpdateRunComparesDigestsWhereStartUpTrustsSizes) {
  InstallFolder folder(L"run_reupdate");
  std::vector<GameFile> files = {{"s.pak", "/", "right", "fileSize"}};
  PublishGame("reupdate", files);
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings("reupdate", 4));
  folder.Write(L"s.pak", "wrong");  // same size, other bytes

  uidriver::Process app = folder.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  ExpectFinalText(window, L"Game đã ở phiên bản mới nhất [4], hãy nhấn [Vào Game] để bắt đầu");
  EXPECT_EQ(folder.Read(L"s.pak"), "wrong");

  ClickPicture(window, ui::PictureId::b_Img_reUpdate);
  Dialog notice = WaitForDialog(app.Pid(), 30000);
  EXPECT_NE(notice.text.find(L"Số file cần cập nhật: 1\n"), std::wstring::npos) << notice.text;
  ASSERT_TRUE(Answer(notice, uidriver::Button::kOk));
  ExpectFinalText(window, L"Cập nhật phiên bản mới nhất [4] hãy nhấn [Vào Game] để bắt đầu");
  EXPECT_EQ(folder.Read(L"s.pak"), "right");
}

TEST(UpdateRun, AnUnparsableManifestLeavesTheButtonsLocked) {
  InstallFolder folder(L"run_badjson");
  itest::PutWwwFile("badjson/downloadconfig.json", "{\"file2Update\": ");
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings("badjson", 1));
  uidriver::Process app = folder.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  // The run's two messages (what they say is the in-process rows' subject),
  // then nothing but the busy answer.
  for (int box = 0; box < 2; ++box)
    ASSERT_TRUE(Answer(WaitForDialog(app.Pid(), 30000), uidriver::Button::kOk)) << box;
  ClickPicture(window, ui::PictureId::b_Img_HomeLink);
  Dialog busy = WaitForDialog(app.Pid(), 10000);
  EXPECT_EQ(busy.text.rfind(L"Hãy chờ quá trình cập nhật", 0), 0u) << busy.text;
  EXPECT_TRUE(Answer(busy, uidriver::Button::kOk));
}

}  // namespace
}  // namespace e2e
