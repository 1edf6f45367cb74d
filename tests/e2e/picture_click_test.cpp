// A picture button takes a double-click as one click, as the form it
// mirrors does: its command runs once.
#include <gtest/gtest.h>

#include "dialogs.h"
#include "install_folder.h"
#include "processes.h"
#include "waiting.h"

namespace e2e {
namespace {

TEST(PictureButtons, ADoubleClickRunsTheCommandOnce) {
  InstallFolder folder(L"double_click");
  PublishGame("double_click", {});
  folder.PutApp(L"AutoupdateVindoran.bin");
  folder.PutSettings(GameSettings("double_click", 5));  // an empty home link: its message shows
  uidriver::Process app = folder.Start(L"AutoupdateVindoran.bin");
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  ASSERT_TRUE(uidriver::WaitUntil(
      [&] {
        return LabelText(window, ui::LabelId::TextAllProgress).find(L"[5]") != std::wstring::npos;
      },
      30000));

  ClickPicture(window, ui::PictureId::b_Img_HomeLink, true);
  Dialog first = WaitForDialog(app.Pid(), 10000);
  EXPECT_EQ(first.text, L"Không thể mở đường link ");
  ASSERT_TRUE(Answer(first, uidriver::Button::kOk));
  // The close button's question comes next; a second run of the home
  // command would have put its own box first.
  Dialog next = ClickForDialog(window, app.Pid(), ui::PictureId::Image2, 10000);
  EXPECT_EQ(next.text, L"Bạn có chắc chắn muốn đóng ứng dụng?");
  ASSERT_TRUE(Answer(next, uidriver::Button::kCancel));
}

}  // namespace
}  // namespace e2e
