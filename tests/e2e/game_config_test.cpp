// The game configuration dialog with the real exe: opened from the main
// window once a run has unlocked it, read and clicked from outside, with the
// game's "config.ini" checked byte for byte afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs.h"
#include "folder_browser.h"
#include "install_folder.h"
#include "mouse.h"
#include "processes.h"
#include "servers.h"
#include "test_files.h"
#include "ui/user_config_design.h"
#include "waiting.h"
#include "win/handles.h"
#include "win/strings.h"
#include "window_waits.h"
#include "windows_of.h"

namespace e2e {
namespace {

using Id = ui::ConfigControlId;

constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";
constexpr wchar_t kHint[] =
    L"Đường dẫn lưu ảnh chụp màn hình (không chọn sẽ tự động lưu ở Desktop)";
constexpr wchar_t kSaved[] =
    L"Cài đặt cấu hình thành công, hãy thoát game vào lại để cập nhật cấu hình mới nhé!";
constexpr wchar_t kCleaned[] =
    L"Xóa thành công các file rác, xóa lịch sử phím tắt và xóa cài đặt auto thành công, hãy "
    L"thoát game vào lại để tiếp tục nhé!";
const Id kRadios[] = {Id::FPS120,      Id::FPS144,     Id::FPS18,         Id::FPS60,
                      Id::ManHinhLon,  Id::ManHinhNho, Id::ManHinhRatLon, Id::ManHinhVua,
                      Id::ToanManHinh, Id::CuaSo};

// The nine keys in the order the updater writes them, as Wine's profile
// writer lays out a file it made.
struct Keys {
  int fullScreen;
  int paintFps;
  std::string uiMode;
  std::string capPath;
  int autoCamera;
};
std::string ConfigFile(const Keys& k) {
  return "[Server]\r\nGameServPort=56722\r\n[Client]\r\nFullScreen=" +
         std::to_string(k.fullScreen) + "\r\nPaintFps=" + std::to_string(k.paintFps) +
         "\r\nUiMode=" + k.uiMode +
         "\r\nUiVersion=4\r\nRepresent=2\r\nDynamicLight=0\r\nCapPath=" + k.capPath +
         "\r\nAutoCamera=" + std::to_string(k.autoCamera) + "\r\n";
}

HWND Control(HWND dialog, Id id) { return uidriver::FindChild(dialog, ui::ControlIdOf(id)); }

bool Checked(HWND dialog, Id id) {
  DWORD_PTR state = 0;
  ::SendMessageTimeoutW(Control(dialog, id), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
  return state == BST_CHECKED;
}

std::vector<Id> CheckedRadios(HWND dialog) {
  std::vector<Id> on;
  for (Id id : kRadios)
    if (Checked(dialog, id)) on.push_back(id);
  return on;
}

std::wstring Text(HWND dialog, Id id) { return uidriver::ControlText(Control(dialog, id)); }

// A click in the middle of the control, delivered where a user's would go.
void Click(HWND dialog, Id id) {
  RECT r{};
  ::GetWindowRect(Control(dialog, id), &r);
  POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ::ScreenToClient(dialog, &middle);
  uidriver::ClickAt(dialog, middle.x, middle.y);
}

bool Closed(HWND window) {
  return uidriver::WaitUntil([&] { return !::IsWindow(window); }, 15000);
}

// An install whose run has found nothing to update, so the buttons are
// unlocked; its folder is C:\vdtest\config.
class GameConfig : public ::testing::Test {
 protected:
  void StartApp() {
    app_ = StartUnlocked(folder_);
    window_ = WaitForMainWindow(app_.Pid());
    ASSERT_TRUE(window_);
  }

  HWND OpenDialog(DWORD timeoutMs = 20000) {
    ClickPicture(window_, ui::PictureId::b_Img_Config);
    auto dialog = uidriver::WaitForCaption(app_.Pid(), ui::kConfigFormCaption, timeoutMs);
    return dialog ? dialog->hwnd : nullptr;
  }

  // Clicks a button that answers with a message; the message's text, once
  // answered.
  std::wstring ClickForMessage(HWND dialog, Id button) {
    Click(dialog, button);
    Dialog message = WaitForDialog(app_.Pid(), 20000);
    EXPECT_TRUE(Answer(message, uidriver::Button::kOk));
    return message.text;
  }

  std::string ConfigBytes() const { return folder_.Read(L"config.ini"); }

  InstallFolder folder_{L"config"};
  uidriver::Process app_;
  HWND window_ = nullptr;
};

TEST_F(GameConfig, SelectsWhatTheFileSaysAndAnApplyWritesItBack) {
  const std::wstring shots = folder_.File(L"shots");
  ASSERT_TRUE(::CreateDirectoryW(shots.c_str(), nullptr));
  const std::string shotsAnsi = win::WideToAnsi(shots);
  struct Case {
    Keys file;
    std::vector<Id> selected;
    bool ticked;
    std::wstring capDir;
    Keys saved;
  } cases[] = {
      {{1, 120, "c", shotsAnsi, 0},
       {Id::FPS120, Id::ManHinhLon, Id::ToanManHinh},
       true,
       shots,
       {1, 120, "c", shotsAnsi, 0}},
      {{0, 18, "a", "", 1},
       {Id::FPS18, Id::ManHinhNho, Id::CuaSo},
       false,
       kHint,
       {0, 18, "a", "", 1}},
      {{1, 60, "b", "", 0},
       {Id::FPS60, Id::ManHinhVua, Id::ToanManHinh},
       true,
       kHint,
       {1, 60, "b", "", 0}},
      {{0, 144, "d", "", 1},
       {Id::FPS144, Id::ManHinhRatLon, Id::CuaSo},
       false,
       kHint,
       {0, 144, "d", "", 1}},
      // Values that are none of the choices select nothing and save the first
      // choice of their group; a folder that has gone saves as none.
      {{2, 30, "A", "C:\\vdtest\\config\\gone", 5},
       {},
       false,
       L"C:\\vdtest\\config\\gone",
       {0, 60, "a", "", 1}},
  };
  StartApp();
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(ConfigFile(c.file));
    folder_.Write(L"config.ini", ConfigFile(c.file));
    HWND dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(CheckedRadios(dialog), c.selected);
    EXPECT_EQ(Checked(dialog, Id::XWJPaintCheck), c.ticked);
    EXPECT_EQ(Text(dialog, Id::CapDir), c.capDir);
    EXPECT_FALSE(::IsWindowEnabled(window_));  // modal over the main window
    if (first) {
      Screenshot(dialog, L"config_dialog");
      // Centred on the main window.
      RECT d{}, m{};
      ::GetWindowRect(dialog, &d);
      ::GetWindowRect(window_, &m);
      EXPECT_NEAR((d.left + d.right) / 2, (m.left + m.right) / 2, 1);
      EXPECT_NEAR((d.top + d.bottom) / 2, (m.top + m.bottom) / 2, 1);
      // The free background between two panels takes a click and does nothing.
      UINT dpi = ::GetDpiForWindow(dialog);
      uidriver::ClickAt(dialog, ::MulDiv(257, dpi ? dpi : 96, 96),
                        ::MulDiv(90, dpi ? dpi : 96, 96));
      first = false;
    }
    EXPECT_EQ(ClickForMessage(dialog, Id::DongYCauHinh), kSaved);
    EXPECT_TRUE(Closed(dialog));
    EXPECT_TRUE(::IsWindowEnabled(window_));
    EXPECT_EQ(ConfigBytes(), ConfigFile(c.saved));
  }
}

TEST_F(GameConfig, AMissingFileIsFetchedFromTheServerAndRead) {
  const std::string serverCopy =
      "; defaults of the game\r\n[Client]\r\nPaintFps=144\r\nUiMode=d\r\nFullScreen=1\r\n";
  const std::string app = AppBytes();
  PublishUpdater(app, Md5Hex(app), serverCopy);
  StartApp();
  HWND dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(ConfigBytes(), serverCopy);
  EXPECT_EQ(CheckedRadios(dialog),
            (std::vector<Id>{Id::FPS144, Id::ManHinhRatLon, Id::ToanManHinh}));
  // The close box saves nothing.
  ::PostMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Closed(dialog));
  EXPECT_EQ(ConfigBytes(), serverCopy);
}

TEST_F(GameConfig, WithoutFileOrServerCopyNothingIsSelectedAndAnApplyWritesTheDefaults) {
  itest::RemoveWwwFile("KeVindoran/UpdateSelf_KEVD/config.ini");
  StartApp();
  HWND dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(folder_.Exists(L"config.ini"));  // the server's 404 page is not kept
  EXPECT_EQ(CheckedRadios(dialog), std::vector<Id>{});
  EXPECT_FALSE(Checked(dialog, Id::XWJPaintCheck));
  EXPECT_EQ(Text(dialog, Id::CapDir), kHint);
  Screenshot(dialog, L"config_dialog_empty");

  // The window mode is left unselected; the last click of a group counts.
  for (Id id : {Id::FPS120, Id::ManHinhVua, Id::FPS144, Id::XWJPaintCheck}) Click(dialog, id);
  EXPECT_TRUE(uidriver::WaitUntil([&] { return Checked(dialog, Id::XWJPaintCheck); }, 5000));
  EXPECT_EQ(CheckedRadios(dialog), (std::vector<Id>{Id::FPS144, Id::ManHinhVua}));
  EXPECT_EQ(ClickForMessage(dialog, Id::DongYCauHinh), kSaved);
  EXPECT_TRUE(Closed(dialog));
  EXPECT_EQ(ConfigBytes(), ConfigFile({0, 144, "b", "", 0}));
}

// A server that accepts the request for the default copy and never answers
// holds the dialog up for one request's time-out, not for good.
TEST_F(GameConfig, ASilentServerDelaysTheDialogOnlyUntilItsTimeOut) {
  struct Stall {
    Stall() { itest::PutWwwFile("stall-config", ""); }
    ~Stall() { itest::RemoveWwwFile("stall-config"); }
  } stall;
  StartApp();
  HWND dialog = OpenDialog(60000);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(folder_.Exists(L"config.ini"));
  EXPECT_EQ(CheckedRadios(dialog), std::vector<Id>{});
  ::PostMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Closed(dialog));
}

TEST_F(GameConfig, TheGamesOwnLinesSurviveASave) {
  const std::string game =
      "; Vindoran client settings\r\n"
      "[Server]\r\nGameServPort=7001\r\nServerName=Sorvalen 1\r\n"
      "[Client]\r\n; graphics\r\nUiVersion=5\r\nRepresent=3\r\nSound=1\r\nPaintFps=120\r\n"
      "[Hotkey]\r\nF1=Attack\r\n";
  folder_.Write(L"config.ini", game);
  StartApp();
  HWND dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  // Missing keys read as their defaults, which select their choices.
  EXPECT_EQ(CheckedRadios(dialog), (std::vector<Id>{Id::FPS120, Id::ManHinhNho, Id::CuaSo}));
  EXPECT_EQ(ClickForMessage(dialog, Id::DongYCauHinh), kSaved);
  EXPECT_TRUE(Closed(dialog));
  // Present keys keep their place and value; missing ones join their section.
  EXPECT_EQ(ConfigBytes(),
            "; Vindoran client settings\r\n"
            "[Server]\r\nGameServPort=7001\r\nServerName=Sorvalen 1\r\n"
            "[Client]\r\n; graphics\r\nUiVersion=5\r\nRepresent=3\r\nSound=1\r\nPaintFps=120\r\n"
            "FullScreen=0\r\nUiMode=a\r\nDynamicLight=0\r\nCapPath=\r\nAutoCamera=1\r\n"
            "[Hotkey]\r\nF1=Attack\r\n");
}

TEST_F(GameConfig, ARefusedWriteShowsTheErrorAndKeepsTheDialogOpen) {
  const std::string before = ConfigFile({0, 60, "a", "", 1});
  folder_.Write(L"config.ini", before);
  StartApp();
  HWND dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  Click(dialog, Id::XWJPaintCheck);
  // Ticked, so the refused write is one that would have changed the file.
  ASSERT_TRUE(uidriver::WaitUntil([&] { return Checked(dialog, Id::XWJPaintCheck); }, 5000))
      << "the click did not tick the box";
  {
    // Another program holds the file: it can be read but not written.
    win::FileHandle held(::CreateFileW(folder_.File(L"config.ini").c_str(), GENERIC_READ,
                                       FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    std::wstring error = ClickForMessage(dialog, Id::DongYCauHinh);
    EXPECT_EQ(error.rfind(L"Unable to write to " + folder_.File(L"config.ini") + L": ", 0), 0u)
        << error;
    // Still open: the clicks below reach it.
    EXPECT_TRUE(::IsWindow(dialog));
    EXPECT_FALSE(::IsWindowEnabled(window_));
  }
  EXPECT_EQ(ConfigBytes(), before);

  // Unticked again before the next try: the write follows the box.
  Click(dialog, Id::XWJPaintCheck);
  EXPECT_TRUE(uidriver::WaitUntil([&] { return !Checked(dialog, Id::XWJPaintCheck); }, 5000));
  EXPECT_EQ(ClickForMessage(dialog, Id::DongYCauHinh), kSaved);
  EXPECT_TRUE(Closed(dialog));
  EXPECT_EQ(ConfigBytes(), before);
}

TEST_F(GameConfig, TheScreenshotFolderIsChosenInTheShellsBrowser) {
  const std::wstring shots = folder_.File(L"shots");
  ASSERT_TRUE(::CreateDirectoryW(shots.c_str(), nullptr));
  folder_.Write(L"config.ini", ConfigFile({0, 60, "a", "", 1}));
  StartApp();

  // Cancelled: nothing changes. Chosen and kept: saved.
  HWND dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  Click(dialog, Id::ButtonChonDuongDan);
  Dialog browser = WaitForDialog(app_.Pid());
  ASSERT_TRUE(browser.hwnd);
  EXPECT_NE(uidriver::DialogText(browser.hwnd).find(L"Chọn thư mục lưu ảnh chụp màn hình: "),
            std::wstring::npos);
  Screenshot(browser.hwnd, L"config_folder_browser");
  ASSERT_TRUE(Answer(browser, uidriver::Button::kCancel));
  EXPECT_EQ(Text(dialog, Id::CapDir), kHint);

  Click(dialog, Id::ButtonChonDuongDan);
  browser = WaitForDialog(app_.Pid());
  ASSERT_TRUE(browser.hwnd);
  EXPECT_EQ(uidriver::SelectBrowsedFolder(browser.hwnd, shots), L"shots");
  ASSERT_TRUE(Answer(browser, uidriver::Button::kOk));
  EXPECT_EQ(Text(dialog, Id::CapDir), shots);
  EXPECT_EQ(ClickForMessage(dialog, Id::DongYCauHinh), kSaved);
  EXPECT_TRUE(Closed(dialog));
  EXPECT_EQ(ConfigBytes(), ConfigFile({0, 60, "a", win::WideToAnsi(shots), 1}));

  // Chosen, then deleted before the apply: saved as none.
  dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(Text(dialog, Id::CapDir), shots);
  ASSERT_TRUE(::RemoveDirectoryW(shots.c_str()));
  EXPECT_EQ(ClickForMessage(dialog, Id::DongYCauHinh), kSaved);
  EXPECT_TRUE(Closed(dialog));
  EXPECT_EQ(ConfigBytes(), ConfigFile({0, 60, "a", "", 1}));
}

TEST_F(GameConfig, TheCleanUpDeletesTheUserFolderAndClosesTheDialog) {
  struct Case {
    const char* what;
    std::vector<std::wstring> files;  // under "user"; none: no folder
    bool holdFirst;                   // the first file is in use
    bool deleted;
  } cases[] = {
      {"no user folder", {}, false, true},
      {"nested files", {L"hotkey.dat", L"auto\\a.cfg", L"auto\\deep\\b.cfg"}, false, true},
      {"a file in use", {L"locked.dat", L"trash\\junk.tmp"}, true, false},
  };
  folder_.Write(L"config.ini", ConfigFile({0, 60, "a", "", 1}));
  StartApp();
  const std::wstring user = folder_.File(L"user");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testfiles::RemoveTree(user);
    for (const std::wstring& file : c.files) {
      const std::wstring path = user + L"\\" + file;
      for (size_t slash = path.find(L'\\', user.size()); slash != std::wstring::npos;
           slash = path.find(L'\\', slash + 1))
        ::CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
      ASSERT_TRUE(testfiles::WriteBytes(path, "x"));
    }
    win::FileHandle held;
    if (c.holdFirst)
      held.reset(::CreateFileW((user + L"\\" + c.files[0]).c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr));

    HWND dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    if (c.deleted) {
      EXPECT_EQ(ClickForMessage(dialog, Id::DelTrashAndHistory), kCleaned);
    } else {
      Click(dialog, Id::DelTrashAndHistory);  // no message: the dialog just closes
    }
    EXPECT_TRUE(Closed(dialog));
    EXPECT_EQ(::GetFileAttributesW(user.c_str()) == INVALID_FILE_ATTRIBUTES, c.deleted);
    if (c.holdFirst) {
      EXPECT_TRUE(::GetFileAttributesW((user + L"\\" + c.files[0]).c_str()) !=
                  INVALID_FILE_ATTRIBUTES);
      EXPECT_EQ(::GetFileAttributesW((user + L"\\" + c.files[1]).c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_EQ(ConfigBytes(), ConfigFile({0, 60, "a", "", 1}));
  }
  testfiles::RemoveTree(user);
}

}  // namespace
}  // namespace e2e
