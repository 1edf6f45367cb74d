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

namespace e2e {
namespace {

TEST(WindowsBoundary, AHandlerErrorReachesTheErrorBoxAndTheShutdown) {
  // From an install folder of its own, whose clean-up ends it whatever happens.
  InstallFolder folder(L"boundary");
  const std::wstring probe = folder.File(L"boundary_probe.exe");
  ASSERT_TRUE(::CopyFileW(EnvPath("VD_PROBE_EXE").c_str(), probe.c_str(), FALSE));
  const std::wstring refusedRecord = folder.File(L"handover_refused.txt");
  uidriver::Process app = uidriver::Start(probe, L"", folder.path());
  // A 32-bit process starts through an emulator on some machines: minutes.
  auto window = uidriver::WaitForCaption(app.Pid(), L"Boundary probe", 300000);
  ASSERT_TRUE(window) << "the probe's window";
  EXPECT_EQ(WaitForDialog(app.Pid(), 500).hwnd, nullptr);

  uidriver::ClickAt(window->hwnd, 100, 60);
  Dialog box = WaitForDialog(app.Pid(), 120000);
  ASSERT_TRUE(box.hwnd) << "no error box; exit code " << app.WaitExit(0).value_or(259);
  EXPECT_EQ(box.text, L"Lỗi thử nghiệm trong trình xử lý cửa sổ");
  // While the box is up, the worker's next hand-over is refused, not run.
  EXPECT_TRUE(uidriver::WaitUntil(
      [&] { return ::GetFileAttributesW(refusedRecord.c_str()) != INVALID_FILE_ATTRIBUTES; },
      60000))
      << "the refused hand-over's record";
  EXPECT_TRUE(app.IsRunning());
  ASSERT_TRUE(Answer(box, uidriver::Button::kOk));
  EXPECT_EQ(app.WaitExit(60000), std::optional<DWORD>(0)) << "the probe's end";
}

}  // namespace
}  // namespace e2e
