// The launcher, the working copy and the single-instance guard, with the
// real exe under Wine.
#include <gtest/gtest.h>

#include "dialogs.h"
#include "install_folder.h"
#include "processes.h"
#include "win/strings.h"

namespace e2e {
namespace {

// Built before main runs and shared by the tests here. Its default version, 1234, is the number
// the first test expects in the version label.
const std::string kSettings = QuietSettings();

TEST(Launcher, CopiesItselfAndTheWorkingCopyShowsTheWindow) {
  InstallFolder folder(L"launcher_copy");
  folder.PutApp();
  folder.PutSettings(kSettings);
  // A read-only, out-of-date working copy must be replaced.
  folder.Write(L"AutoupdateVindoran.bin", "stale");
  ::SetFileAttributesW(folder.File(L"AutoupdateVindoran.bin").c_str(), FILE_ATTRIBUTE_READONLY);

  uidriver::Process launcher = folder.Start(L"AutoupdateVindoran.exe");
  // The launcher is expected to end by itself with code 0 while the working copy it started goes
  // on under another process id.
  EXPECT_EQ(launcher.WaitExit(20000), std::optional<DWORD>(0));
  EXPECT_EQ(folder.Read(L"AutoupdateVindoran.bin"), AppBytes());

  auto working = folder.WaitForProcess(L"AutoupdateVindoran.bin", 10000);
  // ASSERT rather than EXPECT, because the id is dereferenced next.
  ASSERT_TRUE(working);
  HWND window = WaitForMainWindow(*working);
  ASSERT_TRUE(window);
  EXPECT_EQ(LabelText(window, ui::LabelId::TextPhienBan), L"Phiên bản: 1234");
  // This text holds still long enough to be read because the settings keep the run waiting for its
  // manifest.
  EXPECT_EQ(LabelText(window, ui::LabelId::TextNowProgress), L"Đang kết nối với máy chủ...");
  EXPECT_TRUE(folder.Processes(L"AutoupdateVindoran.exe").empty());
}

// The copy would take the launcher's read-only flag, and a roll-back copies
// the working copy back over the launcher.
TEST(Launcher, AReadOnlyLauncherMakesAWritableWorkingCopy) {
  InstallFolder folder(L"launcher_read_only");
  folder.PutApp();
  folder.PutSettings(kSettings);
  ::SetFileAttributesW(folder.File(L"AutoupdateVindoran.exe").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(folder.Start(L"AutoupdateVindoran.exe").WaitExit(20000), std::optional<DWORD>(0));
  // This check is needed as well as the next one: IsReadOnly is also false for a missing file, so
  // the matching bytes are what show that a copy was made.
  EXPECT_EQ(folder.Read(L"AutoupdateVindoran.bin"), AppBytes());
  EXPECT_FALSE(folder.IsReadOnly(L"AutoupdateVindoran.bin"));
}

TEST(Launcher, ASecondStartLeavesTheRunningCopyAlone) {
  InstallFolder folder(L"second_start");
  folder.PutApp();
  folder.PutSettings(kSettings);
  ASSERT_EQ(folder.Start(L"AutoupdateVindoran.exe").WaitExit(20000), std::optional<DWORD>(0));
  auto working = folder.WaitForProcess(L"AutoupdateVindoran.bin", 10000);
  ASSERT_TRUE(working);
  // The second start must meet a copy that is fully up, so the test waits for its window and not
  // just for its process.
  ASSERT_TRUE(WaitForMainWindow(*working));
  FILETIME before{}, after{};
  auto writeTime = [&](FILETIME* t) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    ::GetFileAttributesExW(folder.File(L"AutoupdateVindoran.bin").c_str(), GetFileExInfoStandard,
                           &data);
    *t = data.ftLastWriteTime;
  };
  writeTime(&before);

  uidriver::Process second = folder.Start(L"AutoupdateVindoran.exe");
  // Looked up by the second launcher's id, so the box must belong to it and not to the running
  // copy.
  Dialog dialog = WaitForDialog(second.Pid());
  EXPECT_EQ(dialog.text, L"Có một phiên bản Tự Động Cập Nhật khác đang chạy.");
  EXPECT_TRUE(Answer(dialog, uidriver::Button::kOk));
  EXPECT_EQ(second.WaitExit(10000), std::optional<DWORD>(0));

  writeTime(&after);
  EXPECT_EQ(::CompareFileTime(&before, &after), 0);
  // Comparing the whole list checks two things: the first process is still there under its old id,
  // and no other has joined it.
  EXPECT_EQ(folder.Processes(L"AutoupdateVindoran.bin"), std::vector<DWORD>{*working});
}

// How long the launcher took with these arguments, from start to its end.
ULONGLONG LauncherMs(const wchar_t* arguments) {
  // Each call reuses the same folder name. That works because the destructor ends the working copy
  // on return, before the next call clears the folder.
  InstallFolder folder(L"restart_delay");
  folder.PutApp();
  folder.PutSettings(kSettings);
  ULONGLONG start = ::GetTickCount64();
  uidriver::Process launcher = folder.Start(L"AutoupdateVindoran.exe", arguments);
  EXPECT_EQ(launcher.WaitExit(30000), std::optional<DWORD>(0))
      << "the launcher did not end: " << win::WideToUtf8(arguments);
  // Taken before the wait below, so the time the working copy needs to appear is not counted.
  ULONGLONG elapsed = ::GetTickCount64() - start;
  EXPECT_TRUE(folder.WaitForProcess(L"AutoupdateVindoran.bin", 10000))
      << "no working copy started: " << win::WideToUtf8(arguments);
  return elapsed;
}

TEST(Launcher, RestartDelayOnlyForTheExactSwitch) {
  // Each launch against its own bound: the switch waits its 5 s; without
  // it a launcher ends well within 4 s even on a slow machine.
  struct Case {
    const wchar_t* arguments;
    bool delayed;
  } cases[] = {
      {L"--restart-delay", true},
      {L"x--restart-delayed", true},  // inside a longer argument it still counts
      {L"--RESTART-DELAY", false},
  };
  // The rows describe a case-sensitive search inside the argument: extra letters around the switch
  // still delay the start, capitals do not. The gap between the 4000 ms and 5000 ms bounds keeps a
  // slow undelayed start from passing as a delayed one.
  for (const Case& c : cases) {
    const ULONGLONG elapsed = LauncherMs(c.arguments);
    if (c.delayed) {
      EXPECT_GE(elapsed, 5000u) << win::WideToUtf8(c.arguments);
    } else {
      EXPECT_LT(elapsed, 4000u) << win::WideToUtf8(c.arguments);
    }
  }
}

TEST(Launcher, AnyOtherNameShowsTheWindowWithoutACopy) {
  InstallFolder folder(L"other_name");
  // PutApp also places AutoupdateVindoran.exe here, but that file is never started, so a .bin
  // could only come from Other.exe.
  folder.PutApp(L"Other.exe");
  folder.PutSettings(kSettings);
  uidriver::Process app = folder.Start(L"Other.exe");
  EXPECT_TRUE(WaitForMainWindow(app.Pid()));
  EXPECT_FALSE(folder.Exists(L"AutoupdateVindoran.bin"));
}

TEST(Launcher, FromAnotherCurrentFolderTheCopyFails) {
  InstallFolder folder(L"launcher_elsewhere");
  // Serves only as a current directory that holds no launcher; the exe and its settings are in
  // `folder`.
  InstallFolder elsewhere(L"launcher_cwd");
  folder.PutApp();
  folder.PutSettings(kSettings);
  // The program is started by its full path, so the current directory is the one thing that
  // differs from an ordinary start.
  uidriver::Process launcher = folder.Start(L"AutoupdateVindoran.exe", L"", elsewhere.path());
  // 100 copy attempts 100 ms apart come first.
  Dialog dialog = WaitForDialog(launcher.Pid(), 40000);
  EXPECT_EQ(dialog.text,
            L"Không thể khởi chạy file tự cập nhật. Vui lòng thử lại hoặc kiểm tra chương trình "
            L"diệt virus.");
  EXPECT_TRUE(Answer(dialog, uidriver::Button::kOk));
  // The exit code is 0 here too, so the box is what tells this failure from a normal launch.
  EXPECT_EQ(launcher.WaitExit(10000), std::optional<DWORD>(0));
  EXPECT_FALSE(elsewhere.Exists(L"AutoupdateVindoran.bin"));
}

}  // namespace
}  // namespace e2e
