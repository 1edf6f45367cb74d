// What the main window's pictures do when clicked.
#include <windows.h>

#include <shellapi.h>

#include "game/game_launch.h"
#include "game/graphics_toggle.h"
#include "ui/dialogs.h"
#include "ui/link_rules.h"
#include "ui/main_window.h"
#include "ui/shutdown.h"
#include "ui/synchronize.h"
#include "ui/user_config_form.h"

void TMainAutoUpdate::Image2Click() { ::PostMessageW(hwnd(), WM_CLOSE, 0, 0); }

bool TMainAutoUpdate::FormCloseQuery() {
  ui::DialogResult answer =
      ui::MessageDlg(L"Bạn có chắc chắn muốn đóng ứng dụng?", ui::DialogKind::kConfirmation,
                     ui::kButtonYes | ui::kButtonCancel);
  if (answer != ui::DialogResult::kYes) return false;
  ui::ShutdownApplication();
}

void TMainAutoUpdate::OpenLink(const std::wstring& url) {
  // The addresses come from a settings file the update server provides, so
  // only web pages are handed to the shell, never a program or a file.
  bool opened =
      ui::IsWebAddress(url) && reinterpret_cast<INT_PTR>(::ShellExecuteW(
                                   nullptr, L"open", url.c_str(), L"", L"", SW_SHOWNORMAL)) > 32;
  if (!opened) ui::ShowMessage(L"Không thể mở đường link " + url);
}

void TMainAutoUpdate::b_EnterGameClick() {
  if (LaunchGame()) ::Sleep(300);
  ui::ShutdownApplication();
}

bool TMainAutoUpdate::LaunchGame() {
  game::SetGameCompatibilityLayer();
  ::Sleep(300);
  if (game::OpenGameFile(GameFile)) return true;
  ui::ShowMessage(game::CannotStartText(GameFile));
  return false;
}

// Intel adapters off, the game started while they are off, adapters on
// again, and the updater ends.
void TMainAutoUpdate::GroupLinkClick() {
  if (ui::MessageDlg(
          L"Lưu ý: chỉ đồng ý [Yes] dùng tính năng này khi bạn vào game mà thấy màn hình game bị "
          L"lệch và không thể thao tác với màn hình game được.\nNếu không gặp tình trạng lệch màn "
          L"hình hãy nhấn huỷ [Cancel], tuyệt đối không sử dụng tính năng này, sẽ gây lỗi hệ "
          L"thống.",
          ui::DialogKind::kConfirmation,
          ui::kButtonYes | ui::kButtonCancel) != ui::DialogResult::kYes)
    return;
  const auto& commands = game::AdapterCommandLines();
  const auto run = [&commands](size_t i) {
    const std::wstring failure = game::RunHiddenCommand(commands[i]);
    if (!failure.empty()) ui::ShowMessage(failure);
  };
  run(0);
  run(1);
  ::Sleep(200);
  if (LaunchGame()) ::Sleep(200);
  run(2);
  run(3);
  ui::ShutdownApplication();
}

void TMainAutoUpdate::b_Img_ConfigClick() {
  TUserConfigForm form(hwnd(), publisher_, Server + JsonFile, JsonFile);
  form.ShowModal();
}

void TMainAutoUpdate::b_DonateClick() { OpenLink(IndexLink); }
void TMainAutoUpdate::b_HomeLinkClick() { OpenLink(IndexLink); }
void TMainAutoUpdate::b_FaceBookClick() { OpenLink(ForumLink); }

void TMainAutoUpdate::ShowBusyMessage() {
  ui::ShowMessage(
      L"Hãy chờ quá trình cập nhật hoàn thành sau đó mới có thể dùng các nút chức năng được nhé "
      L"bạn!");
}

TMainAutoUpdate::Handler TMainAutoUpdate::UnlockedHandler(ui::PictureId id) const {
  switch (id) {
    case ui::PictureId::b_Img_reUpdate:
      return &TMainAutoUpdate::b_ReUpdate_Click;
    case ui::PictureId::b_Img_EnterGame:
      return &TMainAutoUpdate::b_EnterGameClick;
    case ui::PictureId::b_Img_Config:
      return &TMainAutoUpdate::b_Img_ConfigClick;
    case ui::PictureId::b_Img_Donate:
      return &TMainAutoUpdate::b_DonateClick;
    case ui::PictureId::b_Img_HomeLink:
    case ui::PictureId::b_Img_RegLink:
      return &TMainAutoUpdate::b_HomeLinkClick;
    case ui::PictureId::b_Img_FacebookLink:
      return &TMainAutoUpdate::b_FaceBookClick;
    case ui::PictureId::b_Img_Group:
      return &TMainAutoUpdate::GroupLinkClick;
    default:  // pictures that are not buttons
      return nullptr;
  }
}

void TMainAutoUpdate::setStatusButtonImg(int status) {
  ui::Synchronize([this, status] {
    const bool unlock = status == 1;
    for (ui::PictureId id : ui::kButtons)
      picture(id).onClick = unlock ? UnlockedHandler(id) : &TMainAutoUpdate::ShowBusyMessage;
    HCURSOR cursor = ::LoadCursorW(nullptr, unlock ? IDC_HAND : IDC_NO);
    for (ui::PictureId id : ui::kButtons) picture(id).cursor = cursor;
  });
}
