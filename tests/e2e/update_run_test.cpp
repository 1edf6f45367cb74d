// The game update run with the real exe: a manifest and files served by
// nginx, an install folder on disk, the window read and answered from outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs.h"
#include "install_folder.h"
#include "processes.h"
#include "servers.h"
#include "waiting.h"
#include "win/strings.h"

namespace e2e {
namespace {

constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";

// Waits for the run's final text to read `expected` (a stale text from an
// earlier run does not count as an answer).
void ExpectFinalText(HWND window, const std::wstring& expected) {
  std::wstring text;
  uidriver::WaitUntil(
      [&] {
        text = LabelText(window, ui::LabelId::TextAllProgress);
        return text == expected;
      },
      30000);
  EXPECT_EQ(text, expected);
}

// Unlocked buttons answer with their own action: with an empty link, the
// home button's message instead of the busy one.
std::wstring HomeButtonAnswer(HWND window, DWORD pid) {
  ClickPicture(window, ui::PictureId::b_Img_HomeLink);
  Dialog d = WaitForDialog(pid, 10000);
  uidriver::AnswerDialog(d.hwnd, uidriver::Button::kOk);
  return d.text;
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
  EXPECT_EQ(HomeButtonAnswer(window, app.Pid()), L"Không thể mở đường link ");
  EXPECT_TRUE(game.IsRunning());
  game.Kill();
}

TEST(UpdateRun, ThreeOutdatedFilesCloseTheGameAndReachTheNewVersion) {
  InstallFolder folder(L"run_outdated");
  // Served from nginx's paced folder, so the first file takes a moment.
  const std::string newSettings = GameSettings("demo/outdated", 9);
  std::vector<GameFile> files = {
      {"a.pak", "/", std::string(30 * 1048576, 'a')},
      {"b.pak", "/data/maps/", "new bravo"},  // a folder that does not exist yet
      {"ZuvazododoVu.ini", "/", newSettings},  // a new version comes with the files
  };
  PublishGame("demo/outdated", files);
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings("demo/outdated", 7));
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
  EXPECT_EQ(notice.text,
            L"Phát hiện có phiên bản mới\nSố file cần cập nhật: 3\nDung lượng cần tải: 30.0 MB\n"
            L"Chương trình sẽ đóng toàn bộ game Sorvalen đang chạy trên máy để tiến hành cập nhật!");
  EXPECT_TRUE(game.IsRunning());  // only after the notice
  Screenshot(window, L"update_notice");
  ASSERT_TRUE(uidriver::AnswerDialog(notice.hwnd, uidriver::Button::kOk));

  EXPECT_TRUE(uidriver::WaitUntil(
      [&] { return LabelText(window, ui::LabelId::TextNowProgress) == L"Đang tải: a.pak"; }, 10000));
  EXPECT_EQ(LabelText(window, ui::LabelId::TextAllFile), L"Số file đã tải: 0/3");
  Screenshot(window, L"update_downloading");

  ExpectFinalText(window, L"Cập nhật thành công từ phiên bản [7] lên phiên bản [9], hãy nhấn [Vào Game] để bắt đầu");
  Screenshot(window, L"update_done");
  EXPECT_EQ(game.WaitExit(5000), std::optional<DWORD>(0));
  EXPECT_TRUE(lowerCaseGame.IsRunning());
  lowerCaseGame.Kill();
  EXPECT_EQ(folder.Read(L"a.pak"), files[0].bytes);
  EXPECT_EQ(folder.Read(L"data\\maps\\b.pak"), files[1].bytes);
  EXPECT_EQ(folder.Read(L"ZuvazododoVu.ini"), newSettings);
  EXPECT_EQ(LabelText(window, ui::LabelId::TextPhienBan), L"Phiên bản: 9");
  EXPECT_EQ(BarPosition(window, ui::DesignOf(ui::BarId::ProgressBar1).controlId), 100);
  EXPECT_EQ(LabelText(window, ui::LabelId::textPhanTram2), L"100%");
  EXPECT_EQ(LabelText(window, ui::LabelId::TextAllFile), L"");
  EXPECT_EQ(HomeButtonAnswer(window, app.Pid()), L"Không thể mở đường link ");
}

TEST(UpdateRun, FailedDownloadsAndEscapingPathsAreReported) {
  InstallFolder folder(L"run_failures");
  std::vector<GameFile> files = {{"good.pak", "/", "good"}};
  const std::string link = win::WideToUtf8(itest::NginxUrl(L"/failures/"));
  PublishGame("failures", files,
          "\"missing.pak\": {\"link\": \"" + link + "\", \"checkType\": \"md5\", \"path\": \"/\"},"
          "\"evil.txt\": {\"link\": \"" + link + "\", \"checkType\": \"md5\", \"path\": \"/../\"}");
  itest::PutWwwFile("failures/evil.txt", "outside");
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings("failures", 3));

  uidriver::Process app = folder.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  Dialog refused = WaitForDialog(app.Pid(), 30000);
  EXPECT_EQ(refused.text, L"Lỗi: Danh sách cập nhật có đường dẫn không hợp lệ: evil.txt");
  ASSERT_TRUE(uidriver::AnswerDialog(refused.hwnd, uidriver::Button::kOk));
  Dialog notice = WaitForDialog(app.Pid(), 10000);
  EXPECT_NE(notice.text.find(L"Số file cần cập nhật: 2\n"), std::wstring::npos) << notice.text;
  ASSERT_TRUE(uidriver::AnswerDialog(notice.hwnd, uidriver::Button::kOk));
  Dialog failure = WaitForDialog(app.Pid(), 10000);
  EXPECT_EQ(failure.text, L"Lỗi tải file: HTTP/1.1 404 Not Found\nURL: " + itest::NginxUrl(L"/failures/missing.pak"));
  ASSERT_TRUE(uidriver::AnswerDialog(failure.hwnd, uidriver::Button::kOk));

  // The refused entry is a file the run did not bring, as much as the failed one.
  ExpectFinalText(window, L"Cập nhật chưa hoàn tất: 2 tệp tin tải về không thành công. Hãy nhấn [Cập nhật lại] để thử lại.");
  EXPECT_EQ(folder.Read(L"good.pak"), "good");
  EXPECT_FALSE(folder.Exists(L"..\\evil.txt"));
  EXPECT_EQ(LabelText(window, ui::LabelId::textPhanTram2), L"100%");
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
  ASSERT_TRUE(uidriver::AnswerDialog(notice.hwnd, uidriver::Button::kOk));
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
  for (const wchar_t* expected : {L"Lỗi: Nội dung JSON không hợp lệ!", L"Lỗi phân tích nội dung JSON!"}) {
    Dialog d = WaitForDialog(app.Pid(), 30000);
    EXPECT_EQ(d.text, expected);
    ASSERT_TRUE(Answer(d, uidriver::Button::kOk));
  }
  ClickPicture(window, ui::PictureId::b_Img_HomeLink);
  Dialog busy = WaitForDialog(app.Pid(), 10000);
  EXPECT_EQ(busy.text.rfind(L"Hãy chờ quá trình cập nhật", 0), 0u) << busy.text;
  uidriver::AnswerDialog(busy.hwnd, uidriver::Button::kOk);
}

}  // namespace
}  // namespace e2e
