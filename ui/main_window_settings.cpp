// The main window's two readings of the updater's settings file.
#include "client/speed_cap.h"
#include "settings/desktop_shortcut.h"
#include "settings/settings_file.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/shutdown.h"
#include "ui/synchronize.h"
#include "win/files.h"

namespace {

[[noreturn]] void Fatal(const std::wstring& text, ui::DialogKind kind) {
  ui::MessageDlg(text, kind, ui::kButtonYes);
  ui::ShutdownApplication();
}

void CheckOrEnd(const std::wstring& path) {
  switch (settings::CheckSettingsFile(path)) {
    case settings::SettingsFileState::kMissing:
      Fatal(L"Lỗi không tìm thấy file cấu hình cập nhật, vui lòng cài đặt lại game để sửa lỗi này!",
            ui::DialogKind::kError);
    case settings::SettingsFileState::kNoSection:
      Fatal(
          L"Lỗi đọc file cấu hình cập nhật(file đã bị hỏng), vui lòng cài đặt lại game để sửa "
          L"lỗi này!",
          ui::DialogKind::kError);
    case settings::SettingsFileState::kOk:
      break;
  }
}

std::wstring VersionCaption(int version) { return L"Phiên bản: " + std::to_wstring(version); }

}  // namespace

void TMainAutoUpdate::ReadIniFileOnStartup() {
  if (!settings::IsValidInstallPath(win::FolderOf(win::ExecutablePath()))) {
    Fatal(
        L"Đường dẫn tới các thư mục chứa game hiện tại không hợp lệ, hãy đổi tên các thư mục "
        L"trong đường dẫn tới thư mục chứa game thành các chữ không có dấu sau đó thử lại!\n"
        L"Ví dụ: đang là D:/Sorvàlen/KEVindoràn thì sửa thành \n D:/Sorvalen/KEVindoran",
        ui::DialogKind::kConfirmation);
  }
  const std::wstring path = settings::SettingsFilePath();
  CheckOrEnd(path);
  settings::StartupSettings s = settings::ReadStartupSettings(path);
  startupVersion = s.version;
  Server = s.server;
  VersionFile = s.versionFile;
  JsonFile = s.jsonFile;
  IndexLink = s.indexLink;
  ForumLink = s.forumLink;
  RegisterLink = s.registerLink;
  GameFile = s.gameFile;
  // Before the worker starts: every transfer of the process keeps to it.
  net::SetSpeedCap(static_cast<uint32_t>(s.maxSpeedKB));
  TextPhienBan().SetCaption(VersionCaption(startupVersion));
  AutoCheckOnStartup();
}

void TMainAutoUpdate::ReadIniFileOnFinish() {
  const std::wstring path = settings::SettingsFilePath();
  CheckOrEnd(path);
  settings::FinishSettings s = settings::ReadFinishSettings(path);
  finishVersion = s.version;
  IndexLink = s.indexLink;
  ForumLink = s.forumLink;
  RegisterLink = s.registerLink;
  GameFile = s.gameFile;
  NameGame = s.nameGame;
  NameAutoupdate = s.nameAutoupdate;
  settings::CreateDesktopShortcut(
      NameAutoupdate + L".lnk", win::CurrentDirectory() + L"\\AutoupdateVindoran.exe", L"Velmira");
  ui::Synchronize([this] {
    setStatusButtonImg(1);
    TextPhienBan().SetCaption(VersionCaption(finishVersion));
  });
}
