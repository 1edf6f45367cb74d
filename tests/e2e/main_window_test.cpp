// The main window as the user meets it: settings checks, version, close
// confirmation, locked buttons. The exe runs directly as its working copy.
#include <gtest/gtest.h>

#include "dialogs.h"
#include "install_folder.h"
#include "processes.h"
#include "servers.h"
#include "waiting.h"
#include "win/strings.h"

namespace e2e {
namespace {

constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";

TEST(Settings, FatalProblemsShowTheirMessageAndEnd) {
  const std::wstring pathText =
      L"Đường dẫn tới các thư mục chứa game hiện tại không hợp lệ, hãy đổi tên các thư mục trong "
      L"đường dẫn tới thư mục chứa game thành các chữ không có dấu sau đó thử lại!\nVí dụ: đang "
      L"là D:/Sorvàlen/KEVindoràn thì sửa thành \n D:/Sorvalen/KEVindoran";
  const std::wstring missingText =
      L"Lỗi không tìm thấy file cấu hình cập nhật, vui lòng cài đặt lại game để sửa lỗi này!";
  const std::wstring damagedText =
      L"Lỗi đọc file cấu hình cập nhật(file đã bị hỏng), vui lòng cài đặt lại game để sửa lỗi "
      L"này!";
  struct Case {
    const wchar_t* folder;
    const char* settings;  // nullptr: no file
    std::wstring message;
  } cases[] = {
      // The folder's rule has its table in the unit tests; here, that the
      // process reads its own folder whole, accents included.
      {L"Sorvàlen", "[Autoupdate]\r\n", pathText},
      {L"no_settings", nullptr, missingText},
      {L"no_section", "; comments only\r\nVersion=3\r\n", damagedText},
  };
  for (const Case& c : cases) {
    InstallFolder folder(c.folder);
    folder.PutApp(kWorkingCopy);
    if (c.settings) folder.PutSettings(c.settings);
    uidriver::Process app = folder.Start(kWorkingCopy);
    Dialog dialog = WaitForDialog(app.Pid());
    EXPECT_EQ(dialog.text, c.message) << c.folder;
    EXPECT_EQ(uidriver::DialogButtons(dialog.hwnd).size(), 1u) << c.folder;
    EXPECT_TRUE(Answer(dialog, uidriver::Button::kYes)) << c.folder;
    EXPECT_EQ(app.WaitExit(10000), std::optional<DWORD>(0)) << c.folder;
  }
}

// The settings reader has its table in the unit tests; here, that the
// window shows the start-up reading (default 1 where the run's end reads 0).
TEST(Settings, TheWindowShowsTheStartUpReadingOfTheVersion) {
  InstallFolder folder(L"version");
  folder.PutApp(kWorkingCopy);
  // No version; a server that never answers, so no run's end re-reads it.
  folder.PutSettings("[Autoupdate]\r\nServer=" + win::WideToUtf8(itest::FaultUrl(L"/stall/600/")) +
                     "\r\n");
  uidriver::Process app = folder.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window) << "no main window";
  EXPECT_EQ(LabelText(window, ui::LabelId::TextPhienBan), L"Phiên bản: 1");
}

class RunningWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.PutApp(kWorkingCopy);
    folder_.PutSettings(QuietSettings("[Autoupdate]", 42));
    app_ = folder_.Start(kWorkingCopy);
    window_ = WaitForMainWindow(app_.Pid());
    ASSERT_TRUE(window_);
  }

  InstallFolder folder_{L"running"};
  uidriver::Process app_;
  HWND window_ = nullptr;
};

TEST_F(RunningWindow, CloseAsksAndOnlyYesEnds) {
  Screenshot(window_, L"main_window");
  Dialog ask = ClickForDialog(window_, app_.Pid(), ui::PictureId::Image2);
  EXPECT_EQ(ask.text, L"Bạn có chắc chắn muốn đóng ứng dụng?");
  ASSERT_TRUE(Answer(ask, uidriver::Button::kCancel));
  // The next click is handled only after the first one's handler returned.
  ask = ClickForDialog(window_, app_.Pid(), ui::PictureId::Image2);
  EXPECT_EQ(ask.text, L"Bạn có chắc chắn muốn đóng ứng dụng?");
  EXPECT_TRUE(app_.IsRunning());
  EXPECT_TRUE(::IsWindow(window_));
  ASSERT_TRUE(Answer(ask, uidriver::Button::kYes));
  EXPECT_EQ(app_.WaitExit(10000), std::optional<DWORD>(0));
}

TEST_F(RunningWindow, EveryLockedButtonAnswersWithTheBusyMessage) {
  for (ui::PictureId id : ui::kButtons) {
    Dialog busy = ClickForDialog(window_, app_.Pid(), id, 10000);
    EXPECT_EQ(busy.text,
              L"Hãy chờ quá trình cập nhật hoàn thành sau đó mới có thể dùng các nút chức năng "
              L"được nhé bạn!")
        << static_cast<int>(id);
    ASSERT_TRUE(Answer(busy, uidriver::Button::kOk));
  }
  EXPECT_TRUE(app_.IsRunning());
}

}  // namespace
}  // namespace e2e
