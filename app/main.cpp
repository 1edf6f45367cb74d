// Process entry: the launcher role under the launcher's name, the working
// copy under any other. Exit code 0 on every path.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <exception>

#include "app/entry_rules.h"
#include "app/launcher.h"
#include "ui/dialogs.h"
#include "ui/fatal_error.h"
#include "ui/gdiplus_session.h"
#include "ui/main_window.h"
#include "ui/synchronize.h"
#include "update/publisher.h"
#include "update/single_instance.h"
#include "win/command_line.h"
#include "win/files.h"

namespace {

void RunWorkingCopy() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ui::GdiplusSession gdiplus;
  ui::InitUiThread();

  // The build's publisher keys; none builds an updater that checks no signature.
  TMainAutoUpdate window{update::Publisher(VINDORAN_PUBLISHER_KEY, VINDORAN_PUBLISHER_BACKUP_KEY,
                                           VINDORAN_PUBLISHER_EXPIRY_KEY)};
  MainAutoUpdate = &window;
  window.Show();
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  if (app::HasRestartDelay(win::ArgumentsOf(::GetCommandLineW()))) ::Sleep(5000);

  if (update::TakeSingleInstance() == update::InstanceState::kAlreadyRunning) {
    ui::ShowMessage(L"Có một phiên bản Tự Động Cập Nhật khác đang chạy.");
    return 0;
  }

  if (app::IsLauncherName(win::FileNameOf(win::ExecutablePath()))) {
    if (!app::LaunchWorkingCopy())
      ui::ShowMessage(
          L"Không thể khởi chạy file tự cập nhật. Vui lòng thử lại hoặc kiểm tra chương trình "
          L"diệt virus.");
    return 0;
  }

  // Errors inside the message loop stop where Windows called us (ui::Form);
  // what reaches here comes from building the window.
  try {
    RunWorkingCopy();
  } catch (...) {
    ui::ReportFatalError(std::current_exception());
  }
  return 0;
}
