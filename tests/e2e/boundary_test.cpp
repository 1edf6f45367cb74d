// An error thrown inside a window's message handler: it must stop where
// Windows called the program, reach the top-level error box and end through
// the usual shutdown, while a worker's hand-overs are refused. Run against
// the probe of whichever build the suite tests (VD_PROBE_EXE).
#include <windows.h>

#include <gtest/gtest.h>

#include "install_folder.h"
#include "mouse.h"
#include "processes.h"
#include "waiting.h"
#include "window_waits.h"
#include "win/files.h"

namespace e2e {
namespace {

TEST(WindowsBoundary, AHandlerErrorReachesTheErrorBoxAndTheShutdown) {
  const std::wstring probe = EnvPath("VD_PROBE_EXE");
  const std::wstring refusedRecord = win::FolderOf(probe) + L"handover_refused.txt";
  uidriver::Process app = uidriver::Start(probe, L"");
  // A 32-bit process starts through an emulator on some machines: minutes.
  auto window = uidriver::WaitForCaption(app.Pid(), L"Boundary probe", 300000);
  ASSERT_TRUE(window);
  EXPECT_EQ(WaitForDialog(app.Pid(), 500).hwnd, nullptr);

  uidriver::ClickAt(window->hwnd, 100, 60);
  Dialog box = WaitForDialog(app.Pid(), 120000);
  ASSERT_TRUE(box.hwnd) << "no error box; exit code " << app.WaitExit(0).value_or(259);
  EXPECT_EQ(box.text, L"Lỗi thử nghiệm trong trình xử lý cửa sổ");
  // While the box is up, the worker's next hand-over is refused, not run.
  EXPECT_TRUE(uidriver::WaitUntil(
      [&] { return ::GetFileAttributesW(refusedRecord.c_str()) != INVALID_FILE_ATTRIBUTES; },
      60000));
  EXPECT_TRUE(app.IsRunning());
  ASSERT_TRUE(Answer(box, uidriver::Button::kOk));
  EXPECT_EQ(app.WaitExit(60000), std::optional<DWORD>(0));
  ::DeleteFileW(refusedRecord.c_str());
}

}  // namespace
}  // namespace e2e
