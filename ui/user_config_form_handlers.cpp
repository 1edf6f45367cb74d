// What the configuration dialog does: loading, the radio groups, the folder
// chooser, the save and the clean-up.
#include "game/game_config.h"
#include "ui/dialogs.h"
#include "ui/folder_browser.h"
#include "ui/user_config_form.h"
#include "ui/user_config_rules.h"
#include "update/release_check.h"
#include "win/files.h"

namespace {

// The window waits while the release record is fetched: one bound for the
// whole fetch, retries included.
constexpr DWORD kRecordDeadlineMs = 15000;

std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

void TUserConfigForm::LoadGameConfig() {
  // In signed mode the server's copy is taken only when it is the config.ini
  // of the release the server publishes now.
  const std::optional<game::GameConfig> read =
      game::LoadGameConfigFile([this](std::string_view bytes) {
        if (!publisher_.SignedMode()) return true;
        const std::optional<update::ReleaseRecord> release =
            update::AcceptRelease(publisher_, manifestUrl_, channel_, win::CurrentDirectory(),
                                  kRecordDeadlineMs, ui::ShowMessage);
        if (!release) return false;
        if (update::MatchesRecord(release->config, bytes)) return true;
        ui::ShowMessage(update::NotInReleaseText(game::kConfigFileName));
        return false;
      });
  const game::GameConfig values = read.value_or(game::GameConfig{});
  gameServPort = values.gameServPort;
  fullScreen = values.fullScreen;
  paintFps = values.paintFps;
  uiMode = values.uiMode;
  uiVersion = values.uiVersion;
  represent = values.represent;
  dynamicLight = values.dynamicLight;
  capPath = values.capPath;
  autoCamera = values.autoCamera;
  if (!read) return;  // no file: the defaults stand and nothing is selected

  if (auto radio = ui::FpsRadioFor(paintFps)) Select(*radio);
  if (auto radio = ui::SizeRadioFor(uiMode)) Select(*radio);
  if (auto radio = ui::WindowRadioFor(fullScreen)) Select(*radio);
  if (!capPath.empty()) ::SetWindowTextW(control(ui::ConfigControlId::CapDir), capPath.c_str());
  ::SendMessageW(control(ui::ConfigControlId::XWJPaintCheck), BM_SETCHECK,
                 ui::PictureModeTicked(autoCamera) ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TUserConfigForm::Select(ui::ConfigControlId radio) {
  const std::optional<ui::RadioGroup> group = ui::GroupOf(radio);
  if (!group) return;
  for (const ui::ConfigControlDesign& d : ui::kConfigControls)
    if (ui::GroupOf(d.id) == group)
      ::SendMessageW(control(d.id), BM_SETCHECK, d.id == radio ? BST_CHECKED : BST_UNCHECKED, 0);
  OnClick(radio, control(radio));
}

namespace {

// The mode of `Sender` when it is one of the dialog's radio buttons of `group`.
std::optional<int> SenderMode(HWND dialog, HWND Sender, ui::RadioGroup group) {
  if (!Sender || ::GetAncestor(Sender, GA_ROOT) != dialog || Sender == dialog) return std::nullopt;
  return ui::ModeOf(group, static_cast<ui::ConfigControlId>(::GetDlgCtrlID(Sender)));
}

}  // namespace

void TUserConfigForm::RadioSizeModeClick(HWND Sender) {
  if (auto mode = SenderMode(hwnd(), Sender, ui::RadioGroup::kSize)) sizeMode = *mode;
}

void TUserConfigForm::RadioFPSModeClick(HWND Sender) {
  if (auto mode = SenderMode(hwnd(), Sender, ui::RadioGroup::kFps)) fpsMode = *mode;
}

void TUserConfigForm::RadioWindowModeClick(HWND Sender) {
  if (auto mode = SenderMode(hwnd(), Sender, ui::RadioGroup::kWindow)) windowMode = *mode;
}

void TUserConfigForm::ButtonChonDuongDanClick(HWND) {
  if (auto folder = ui::BrowseForFolder(hwnd(), L"Chọn thư mục lưu ảnh chụp màn hình: "))
    ::SetWindowTextW(control(ui::ConfigControlId::CapDir), folder->c_str());
}

void TUserConfigForm::DongYCauHinhClick(HWND) {
  paintFps = ui::PaintFpsOf(fpsMode);
  fullScreen = ui::FullScreenOf(windowMode);
  uiMode = ui::UiModeOf(sizeMode);
  capPath = TextOf(control(ui::ConfigControlId::CapDir));
  // Follows the box on every attempt: after a refused write the user may
  // untick it and apply again.
  newAutoCamera =
      ::SendMessageW(control(ui::ConfigControlId::XWJPaintCheck), BM_GETCHECK, 0, 0) == BST_CHECKED
          ? 0
          : 1;
  // The hint line, or a folder that has gone since it was chosen, saves as
  // "no folder": the game then uses the desktop.
  capPath =
      ui::CheckedCapPath(capPath, [](const std::wstring& p) { return win::DirectoryExists(p); });

  game::GameConfig values;
  values.gameServPort = gameServPort;
  values.fullScreen = fullScreen;
  values.paintFps = paintFps;
  values.uiMode = uiMode;
  values.uiVersion = uiVersion;
  values.represent = represent;
  values.dynamicLight = dynamicLight;
  values.capPath = capPath;
  values.autoCamera = newAutoCamera;
  game::SaveGameConfigFile(values);

  ui::ShowMessage(
      L"Cài đặt cấu hình thành công, hãy thoát game vào lại để cập nhật cấu hình mới nhé!");
  Close();
}

void TUserConfigForm::DelTrashAndHistoryClick(HWND) {
  const std::wstring target = win::FolderOf(win::ExecutablePath()) + L"user";
  const wchar_t kDone[] =
      L"Xóa thành công các file rác, xóa lịch sử phím tắt và xóa cài đặt auto thành công, hãy "
      L"thoát game vào lại để tiếp tục nhé!";
  // A folder that cannot be emptied entirely says nothing; what could go is gone.
  if (!win::DirectoryExists(target) || win::DeleteTree(target)) ui::ShowMessage(kDone);
  Close();
}
