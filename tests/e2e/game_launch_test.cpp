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

constexpr wchar_t kLayers[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

std::wstring LayerOf(const std::wstring& valueName) {
  wchar_t data[64] = {};
  DWORD size = sizeof data;
  if (::RegGetValueW(HKEY_CURRENT_USER, kLayers, valueName.c_str(), RRF_RT_REG_SZ, nullptr, data,
                     &size) != ERROR_SUCCESS)
    return L"";
  return data;
}

TEST(GameLaunch, MarksGameExeAndStartsTheConfiguredProgramInTheInstallFolder) {
  struct Case {
    const wchar_t* folderName;
    std::string gameFile;
    const wchar_t* program;
  } cases[] = {{L"enter_game", "Game.exe", L"Game.exe"}, {L"enter_other", "Other.exe", L"Other.exe"}};
  for (const Case& c : cases) {
    InstallFolder folder(c.folderName);
    const std::wstring valueName = folder.path() + L"\\Game.exe";
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kLayers, valueName.c_str());
    folder.PutGame(c.program);
    uidriver::Process app = StartUnlocked(folder, c.gameFile);
    ClickPicture(WaitForMainWindow(app.Pid()), ui::PictureId::b_Img_EnterGame);
    EXPECT_EQ(app.WaitExit(10000), std::optional<DWORD>(0)) << c.gameFile;
    EXPECT_EQ(LayerOf(valueName), L"~ 16BITCOLOR") << c.gameFile;
    std::string started = folder.Read(L"game_started.txt");
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(started.data()), started.size() / 2),
              folder.path())
        << c.gameFile;
  }
}

TEST(GameLaunch, AMissingGameIsReportedAndTheUpdaterEnds) {
  InstallFolder folder(L"enter_missing");
  const std::wstring valueName = folder.path() + L"\\Game.exe";
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kLayers, valueName.c_str());
  uidriver::Process app = StartUnlocked(folder, "Game.exe");
  ClickPicture(WaitForMainWindow(app.Pid()), ui::PictureId::b_Img_EnterGame);
  Dialog failed = WaitForDialog(app.Pid(), 10000);
  EXPECT_EQ(failed.text, L"Không gọi được tệp tin Game.exe hãy tắt các chương trình diệt virut và thử cập nhật lại!");
  EXPECT_TRUE(Answer(failed, uidriver::Button::kOk));
  EXPECT_EQ(app.WaitExit(10000), std::optional<DWORD>(0));
  EXPECT_EQ(LayerOf(valueName), L"~ 16BITCOLOR");  // written before the start was tried
}

}  // namespace
}  // namespace e2e
