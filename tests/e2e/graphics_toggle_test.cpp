// The graphics-adapter button: the warning, and after Yes the four
// PowerShell commands around the game start, run by a stand-in placed where
// the system's PowerShell lives.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "install_folder.h"
#include "processes.h"
#include "test_files.h"

namespace e2e {
namespace {

const std::wstring kWarning =
    L"Lưu ý: chỉ đồng ý [Yes] dùng tính năng này khi bạn vào game mà thấy màn hình game bị lệch và "
    L"không thể thao tác với màn hình game được.\nNếu không gặp tình trạng lệch màn hình hãy nhấn "
    L"huỷ [Cancel], tuyệt đối không sử dụng tính năng này, sẽ gây lỗi hệ thống.";

std::wstring SystemPowerShell() {
  wchar_t folder[MAX_PATH];
  UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder, n) + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
}

// Wine's own powershell.exe is set aside for one test; the stand-in (or
// nothing) takes its place. The updater runs it by its full system path,
// so there is no other way in.
class PowerShellInPlace {
 public:
  explicit PowerShellInPlace(bool standIn) {
    PutBack();
    ::MoveFileW(Path().c_str(), Saved().c_str());
    if (standIn) ::CopyFileW(EnvPath("VD_POWERSHELL_STUB").c_str(), Path().c_str(), FALSE);
  }
  ~PowerShellInPlace() { PutBack(); }
  PowerShellInPlace(const PowerShellInPlace&) = delete;
  PowerShellInPlace& operator=(const PowerShellInPlace&) = delete;

  // Also what a run does first, should an earlier one have been killed
  // before it could put the system's own back.
  static void PutBack() {
    if (::GetFileAttributesW(Saved().c_str()) == INVALID_FILE_ATTRIBUTES) return;
    ::DeleteFileW(Path().c_str());
    ::MoveFileW(Saved().c_str(), Path().c_str());
  }

 private:
  static std::wstring Path() { return SystemPowerShell(); }
  static std::wstring Saved() { return SystemPowerShell() + L".vdsaved"; }
};

// Before the first test: nothing of a killed run stays in the system folder.
class PutBackFirst : public ::testing::Environment {
 public:
  void SetUp() override { PowerShellInPlace::PutBack(); }
};
::testing::Environment* const kPutBackFirst = ::testing::AddGlobalTestEnvironment(new PutBackFirst);

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The updater unlocked in `folder` beside a game, its toggle clicked and the
// warning answered.
uidriver::Process ToggleAnswered(const InstallFolder& folder, uidriver::Button answer) {
  folder.PutGame(L"Game.exe");
  uidriver::Process app = StartUnlocked(folder);
  Dialog warning =
      ClickForDialog(WaitForMainWindow(app.Pid()), app.Pid(), ui::PictureId::b_Img_Group, 10000);
  EXPECT_EQ(warning.text, kWarning);
  EXPECT_TRUE(Answer(warning, answer));
  return app;
}

TEST(GraphicsToggle, CancelRunsNothingAndTheUpdaterStays) {
  PowerShellInPlace powerShell(true);
  InstallFolder folder(L"toggle_cancel");
  uidriver::Process app = ToggleAnswered(folder, uidriver::Button::kCancel);
  // The toggle runs and waits for its commands on the UI thread: once the
  // next click is answered, anything the Cancel set off has run.
  Dialog next =
      ClickForDialog(WaitForMainWindow(app.Pid()), app.Pid(), ui::PictureId::b_Img_HomeLink, 10000);
  EXPECT_EQ(next.text, L"Không thể mở đường link ");
  EXPECT_TRUE(Answer(next, uidriver::Button::kOk));
  EXPECT_TRUE(app.IsRunning());
  EXPECT_FALSE(folder.Exists(L"powershell_calls.txt"));
  EXPECT_TRUE(folder.Processes(L"Game.exe").empty());
}

TEST(GraphicsToggle, YesDisablesStartsTheGameThenEnablesAndEnds) {
  PowerShellInPlace powerShell(true);
  InstallFolder folder(L"toggle_yes");
  uidriver::Process app = ToggleAnswered(folder, uidriver::Button::kYes);
  EXPECT_EQ(app.WaitExit(30000), std::optional<DWORD>(0));
  const std::string iris =
      "Get-PnpDevice | Where-Object {$_.FriendlyName -like '*Intel(R) Iris(R) Xe Graphics*'} | ";
  const std::string uhd =
      "Get-PnpDevice | Where-Object {$_.FriendlyName -like '*Intel(R) UHD Graphics*'} | ";
  // Each line: whether the game ran when the command came, then its arguments.
  EXPECT_EQ(Lines(folder.Read(L"powershell_calls.txt")),
            (std::vector<std::string>{
                "- -Command \"" + iris + "Disable-PnpDevice -Confirm:$false\"",
                "- -Command \"" + uhd + "Disable-PnpDevice -Confirm:$false\"",
                "game -Command \"" + iris + "Enable-PnpDevice -Confirm:$false\"",
                "game -Command \"" + uhd + "Enable-PnpDevice -Confirm:$false\"",
            }));
  EXPECT_TRUE(folder.WaitForGameStart(10000)) << "the game never recorded its start";
}

TEST(GraphicsToggle, WithoutPowerShellEachCommandIsReportedAndTheGameStillStarts) {
  PowerShellInPlace powerShell(false);
  InstallFolder folder(L"toggle_missing");
  uidriver::Process app = ToggleAnswered(folder, uidriver::Button::kYes);
  for (int i = 0; i < 4; ++i) {
    Dialog failed = WaitForDialog(app.Pid(), 10000);
    EXPECT_EQ(failed.text.rfind(L"Lỗi khi thực thi lệnh: ", 0), 0u) << i;
    EXPECT_GT(failed.text.size(), std::wstring(L"Lỗi khi thực thi lệnh: ").size()) << i;
    // Two before the game start, two after it.
    EXPECT_EQ(!folder.Processes(L"Game.exe").empty(), i >= 2) << i;
    ASSERT_TRUE(Answer(failed, uidriver::Button::kOk)) << i;
  }
  EXPECT_EQ(app.WaitExit(10000), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace e2e
