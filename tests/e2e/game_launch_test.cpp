// The enter-game button once a run has unlocked it: the compatibility mark,
// the game started in the install folder, and the updater gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "dialogs.h"
#include "install_folder.h"
#include "processes.h"
#include "servers.h"
#include "waiting.h"
#include "win/strings.h"

namespace e2e {
namespace {

constexpr wchar_t kLayers[] =
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

std::wstring LayerOf(const std::wstring& valueName) {
  wchar_t data[64] = {};
  DWORD size = sizeof data;
  if (::RegGetValueW(HKEY_CURRENT_USER, kLayers, valueName.c_str(), RRF_RT_REG_SZ, nullptr, data,
                     &size) != ERROR_SUCCESS)
    return L"";
  return data;
}

// The compatibility mark comes first; then the configured program starts in
// the install folder, or the user learns it could not; the updater ends.
TEST(GameLaunch, MarksGameExeAndStartsTheConfiguredProgramInTheInstallFolder) {
  struct Case {
    const wchar_t* folderName;
    std::string gameFile;
    const wchar_t* program;  // the stand-in put in the folder; nullptr: none
  } cases[] = {
      {L"enter_game", "Game.exe", L"Game.exe"},
      {L"enter_other", "Other.exe", L"Other.exe"},
      {L"enter_missing", "Game.exe", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(win::WideToUtf8(c.folderName));
    InstallFolder folder(c.folderName);
    const std::wstring valueName = folder.path() + L"\\Game.exe";
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kLayers, valueName.c_str());
    if (c.program) folder.PutGame(c.program);
    uidriver::Process app = StartUnlocked(folder, c.gameFile);
    ClickPictureUntil(
        WaitForMainWindow(app.Pid()), app.Pid(), ui::PictureId::b_Img_EnterGame,
        [&] { return folder.Exists(L"game_started.txt"); }, 10000);
    if (c.program) {
      EXPECT_EQ(folder.WaitForGameStart(10000), std::optional<std::wstring>(folder.path()))
          << "the game's record of its start";
    } else {
      Dialog failed = WaitForDialog(app.Pid(), 10000);
      EXPECT_EQ(failed.text,
                L"Không gọi được tệp tin Game.exe hãy tắt các chương trình diệt virut và thử cập "
                L"nhật lại!");
      EXPECT_TRUE(Answer(failed, uidriver::Button::kOk)) << "the failure's message";
    }
    EXPECT_EQ(app.WaitExit(10000), std::optional<DWORD>(0)) << "the updater did not end";
    EXPECT_EQ(LayerOf(valueName), L"~ 16BITCOLOR");
  }
}

}  // namespace
}  // namespace e2e
