// The enter-game button once a run has unlocked it: the compatibility mark,
// the game started in the install folder, and the updater gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "dialogs.h"
#include "install_folder.h"
#include "processes.h"
#include "servers.h"
#include "unix_links.h"
#include "waiting.h"
#include "win/strings.h"

namespace e2e {
namespace {

constexpr wchar_t kLayers[] =
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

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
// The updater runs elevated, so `GameFile` is only ever a name in the install
// folder: a path that leads elsewhere starts nothing, even where a program
// waits at its end.
TEST(GameLaunch, MarksGameExeAndStartsOnlyAProgramNamedInTheInstallFolder) {
  struct Case {
    const wchar_t* folderName;
    std::string gameFile;
    // Where the stand-in is put, from the install folder; nullptr: nowhere.
    const wchar_t* program;
    bool starts;
  } cases[] = {
      {L"enter_game", "Game.exe", L"Game.exe", true},
      {L"enter_other", "Other.exe", L"Other.exe", true},
      {L"enter_missing", "Game.exe", nullptr, false},
      {L"enter_empty", "", L"Game.exe", false},
      {L"enter_parent", "..\\enter_parent_out\\Game.exe", L"..\\enter_parent_out\\Game.exe", false},
      {L"enter_absolute", "C:\\vdtest\\enter_absolute_out\\Game.exe",
       L"..\\enter_absolute_out\\Game.exe", false},
      {L"enter_device", "\\\\?\\C:\\vdtest\\enter_device_out\\Game.exe",
       L"..\\enter_device_out\\Game.exe", false},
      {L"enter_unc", "\\\\vdhost\\vdtest\\enter_unc_out\\Game.exe", L"..\\enter_unc_out\\Game.exe",
       false},
      {L"enter_subfolder", "bin\\Game.exe", L"bin\\Game.exe", false},
  };
  // A share that leads to the install folders' own root, so the UNC row's
  // program is there to be started.
  ::CreateDirectoryW(L"C:\\vdtest", nullptr);
  ASSERT_TRUE(testfiles::MapShare("vdhost", "vdtest", L"C:\\vdtest"));
  for (const Case& c : cases) {
    SCOPED_TRACE(win::WideToUtf8(c.folderName));
    InstallFolder folder(c.folderName);
    const std::wstring valueName = folder.path() + L"\\Game.exe";
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kLayers, valueName.c_str());
    std::wstring programFolder;
    std::wstring record;  // what the stand-in writes as it starts
    if (c.program) {
      const std::wstring program = folder.File(c.program);
      programFolder = program.substr(0, program.find_last_of(L'\\'));
      uidriver::KillAllIn(programFolder);
      ::CreateDirectoryW(programFolder.c_str(), nullptr);
      record = programFolder + L"\\game_started.txt";
      ::DeleteFileW(record.c_str());
      folder.PutGame(c.program);
    }
    uidriver::Process app = StartUnlocked(folder, c.gameFile);
    ClickPictureUntil(
        WaitForMainWindow(app.Pid()), app.Pid(), ui::PictureId::b_Img_EnterGame,
        [&] { return !record.empty() && Exists(record); }, 10000);
    if (c.starts) {
      EXPECT_EQ(folder.WaitForGameStart(10000), std::optional<std::wstring>(folder.path()))
          << "the game's record of its start";
    } else {
      Dialog failed = WaitForDialog(app.Pid(), 10000);
      EXPECT_EQ(failed.text, L"Không gọi được tệp tin " + win::Utf8ToWide(c.gameFile) +
                                 L" hãy tắt các chương trình diệt virut và thử cập nhật lại!");
      EXPECT_TRUE(Answer(failed, uidriver::Button::kOk)) << "the failure's message";
      EXPECT_FALSE(!record.empty() && Exists(record)) << "started all the same";
    }
    EXPECT_EQ(app.WaitExit(10000), std::optional<DWORD>(0)) << "the updater did not end";
    EXPECT_EQ(LayerOf(valueName), L"~ 16BITCOLOR");
    if (!programFolder.empty()) uidriver::KillAllIn(programFolder);
  }
  testfiles::MapShare("vdhost", "vdtest", nullptr);
}

}  // namespace
}  // namespace e2e
