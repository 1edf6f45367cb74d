// The game update run with the real exe: a manifest and files served by
// nginx, an install folder on disk, the window read and answered from outside.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "caption_log.h"
#include "dialog_icon.h"
#include "dialogs.h"
#include "install_folder.h"
#include "processes.h"
#include "root_store.h"
#include "servers.h"
#include "test_files.h"
#include "waiting.h"
#include "win/strings.h"

namespace e2e {
namespace {

constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";

// Unlocked buttons answer with their own action: a link that cannot be
// opened gives the link's message (naming it) instead of the busy one.
std::wstring ButtonAnswer(HWND window, DWORD pid,
                          ui::PictureId button = ui::PictureId::b_Img_HomeLink) {
  Dialog d = ClickForDialog(window, pid, button, 10000);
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

// The same run over plain http and over https (the settings' server and
// every link on the server with the good certificate), ending alike.
class UpdateRunOverEachScheme : public ::testing::TestWithParam<bool> {
 protected:
  std::string Base() const { return GetParam() ? WwwBase(itest::TlsServer::kGood) : WwwBase(); }
};

TEST_P(UpdateRunOverEachScheme, ThreeOutdatedFilesCloseTheGameAndReachTheNewVersion) {
  uidriver::CaptionLog captions(CaptionHookDll());
  const std::string server = GetParam() ? "outdated_https" : "outdated_http";
  InstallFolder folder(L"run_" + win::Utf8ToWide(server));
  // The new settings name other links: the buttons must use what the run's
  // end re-reads, not what start-up read. Neither link can be opened, so
  // each button's message names the link it tried.
  const std::string newSettings = GameSettings(
      server, 9, "ForumLink=C:\\vdtest\\no_forum_page\r\nIndexLink=C:\\vdtest\\no_home_page\r\n",
      Base());
  // a.pak comes in blocks: the player's copy differs in two of its 64 KiB
  // blocks, which alone cross the wire, in two ranges.
  const std::string oldAlpha = RandomBytes(3 * 1048576, 11);
  std::string newAlpha = oldAlpha;
  for (size_t at : {500000u, 2000000u}) newAlpha.replace(at, 1000, 1000, 'n');
  GameFile alpha{"a.pak", "/", newAlpha};
  alpha.blockIndex = true;
  std::vector<GameFile> files = {
      alpha,
      {"b.pak", "/data/maps/", "new bravo"},   // a folder that does not exist yet
      {"ZuvazododoVu.ini", "/", newSettings},  // a new version comes with the files
  };
  PublishGame(server, files, "", Base());
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings(
      server, 7, "IndexLink=C:\\vdtest\\old_home_page\r\nForumLink=C:\\vdtest\\old_forum_page\r\n",
      Base()));
  folder.Write(L"a.pak", oldAlpha);
  folder.PutGame(L"Game.exe");
  ::CreateDirectoryW(folder.File(L"other").c_str(), nullptr);
  folder.PutGame(L"other\\game.exe");
  uidriver::Process game = folder.Start(L"Game.exe");
  uidriver::Process lowerCaseGame = folder.Start(L"other\\game.exe");
  const std::string served = "/" + server + "/";
  const int64_t servedBefore = itest::BodyBytesServed(served);
  const int64_t overHttpsBefore = itest::BodyBytesServedOverHttps(served);
  const int64_t alphaBefore = itest::BodyBytesServed(served + "a.pak ");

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
  EXPECT_TRUE(folder.Read(L"a.pak") == newAlpha);
  EXPECT_EQ(folder.Read(L"data\\maps\\b.pak"), files[1].bytes);
  EXPECT_EQ(folder.Read(L"ZuvazododoVu.ini"), newSettings);
  EXPECT_EQ(LabelText(window, ui::LabelId::TextPhienBan), L"Phiên bản: 9");
  EXPECT_EQ(BarPosition(window, ui::DesignOf(ui::BarId::ProgressBar1).controlId), 100);
  EXPECT_EQ(LabelText(window, ui::LabelId::textPhanTram2), L"100%");
  EXPECT_EQ(LabelText(window, ui::LabelId::TextAllFile), L"");
  EXPECT_EQ(ButtonAnswer(window, app.Pid()), L"Không thể mở đường link C:\\vdtest\\no_home_page");
  EXPECT_EQ(ButtonAnswer(window, app.Pid(), ui::PictureId::b_Img_FacebookLink),
            L"Không thể mở đường link C:\\vdtest\\no_forum_page");
  EXPECT_EQ(itest::BodyBytesServed(served + "a.pak ") - alphaBefore, 2 * 65536);
  // Every byte of the release came over the row's scheme.
  const int64_t sent = itest::BodyBytesServed(served) - servedBefore;
  EXPECT_GT(sent, 2 * 65536);
  EXPECT_EQ(itest::BodyBytesServedOverHttps(served) - overHttpsBefore, GetParam() ? sent : 0);
}

INSTANTIATE_TEST_SUITE_P(Schemes, UpdateRunOverEachScheme, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });

// Each file on a server whose certificate is refused gets its own box,
// naming the host and the reason, and replaces nothing.
TEST(UpdateRun, RefusedCertificatesAreNamedAndReplaceNothing) {
  using itest::TlsServer;
  const std::string server = "refused_tls";
  InstallFolder folder(L"run_refused_tls");
  const struct {
    TlsServer tls;
    std::string name;
    std::wstring reason;
  } cases[] = {
      {TlsServer::kWrongName, "wrong_name.pak", L"không đúng tên máy chủ"},
      {TlsServer::kExpired, "expired.pak", L"chứng chỉ đã hết hạn"},
      {TlsServer::kUnknownIssuer, "unknown_issuer.pak", L"không rõ nơi cấp"},
      // Its CA is trusted by the current user only: not by the updater.
      {TlsServer::kUserRoot, "user_root.pak", L"không rõ nơi cấp"},
      {TlsServer::kRevoked, "revoked.pak", L"chứng chỉ đã bị nơi cấp thu hồi"},
  };
  std::vector<GameFile> files;
  for (const auto& c : cases) {
    files.push_back({c.name, "/", "the new " + c.name});
    files.back().base = WwwBase(c.tls);
    folder.Write(win::Utf8ToWide(c.name), "the player's " + c.name);
  }
  PublishGame(server, files, "", WwwBase(TlsServer::kGood));
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings(server, 6, "", WwwBase(TlsServer::kGood)));
  const testfiles::Tree before = testfiles::ReadTree(folder.path());
  ASSERT_EQ(testfiles::ForgetRevocationVerdicts(), L"");

  uidriver::Process app = folder.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  ASSERT_TRUE(Answer(WaitForDialog(app.Pid(), 30000), uidriver::Button::kOk)) << "the notice";
  for (const auto& c : cases) {
    Dialog refused = WaitForDialog(app.Pid(), 30000);
    EXPECT_EQ(refused.text, L"Lỗi tải file: Lỗi chứng chỉ TLS của 127.0.0.1: " + c.reason +
                                L"\nURL: " +
                                win::Utf8ToWide(WwwBase(c.tls) + server + "/" + c.name));
    ASSERT_TRUE(Answer(refused, uidriver::Button::kOk)) << c.name;
  }
  ExpectFinalText(window,
                  L"Cập nhật chưa hoàn tất: 5 tệp tin tải về không thành công. Hãy nhấn [Cập nhật "
                  L"lại] để thử lại.");
  EXPECT_TRUE(testfiles::ReadTree(folder.path()) == before);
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

// The player's speed cap in the settings file holds for the run's
// downloads: 3 MiB at 512 KiB/s take six seconds at least, where the same run
// uncapped ends in about two and a half after the notice. How close to the
// cap they come is the bench's figure.
TEST(UpdateRun, TheSpeedCapOfTheSettingsPacesTheDownloads) {
  InstallFolder folder(L"run_capped");
  const std::string bytes = itest::Pattern(0, 3 << 20);
  PublishGame("capped", {{"c.pak", "/", bytes}});
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings("capped", 1, "MaxSpeedKB=512\r\n"));
  uidriver::Process app = folder.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  Dialog notice = WaitForDialog(app.Pid(), 30000);
  const auto answered = std::chrono::steady_clock::now();
  ASSERT_TRUE(Answer(notice, uidriver::Button::kOk));
  ExpectFinalText(window, L"Cập nhật phiên bản mới nhất [1] hãy nhấn [Vào Game] để bắt đầu");
  // Less the bucket's first burst, a twentieth of a second's.
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - answered).count(),
            6 - 1.0 / 20);
  EXPECT_TRUE(folder.Read(L"c.pak") == bytes);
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
  Dialog busy = ClickForDialog(window, app.Pid(), ui::PictureId::b_Img_HomeLink, 10000);
  EXPECT_EQ(busy.text.rfind(L"Hãy chờ quá trình cập nhật", 0), 0u) << busy.text;
  EXPECT_TRUE(Answer(busy, uidriver::Button::kOk));
}

}  // namespace
}  // namespace e2e
