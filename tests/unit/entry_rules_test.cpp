#include "app/entry_rules.h"

#include "game/game_launch.h"

#include <gtest/gtest.h>

#include "settings/updater_settings.h"
#include "ui/link_rules.h"
#include "win/command_line.h"
#include "win/files.h"

TEST(EntryRules, RestartDelayIsACaseSensitiveSubstring) {
  EXPECT_TRUE(app::HasRestartDelay(L"--restart-delay"));
  EXPECT_TRUE(app::HasRestartDelay(L"x--restart-delayed"));
  EXPECT_TRUE(app::HasRestartDelay(L"a b --restart-delay"));
  EXPECT_FALSE(app::HasRestartDelay(L"--RESTART-DELAY"));
  EXPECT_FALSE(app::HasRestartDelay(L"--restart"));
  EXPECT_FALSE(app::HasRestartDelay(L""));
}

TEST(CommandLine, ArgumentsFollowTheProgramName) {
  struct Case {
    const wchar_t* commandLine;
    const wchar_t* arguments;
  } cases[] = {
      {L"\"C:\\a b\\x.exe\" --restart-delay", L"--restart-delay"},
      {L"x.exe  one two", L"one two"},
      {L"x.exe", L""},
      {L"\"C:\\--restart-delay\\x.exe\"", L""},  // the program's own path never counts
      {L"", L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(win::ArgumentsOf(c.commandLine), c.arguments) << c.commandLine;
}

TEST(EntryRules, LauncherNameInAnyLetterCase) {
  EXPECT_TRUE(app::IsLauncherName(L"AutoupdateVindoran.exe"));
  EXPECT_TRUE(app::IsLauncherName(L"AUTOUPDATEVINDORAN.EXE"));
  EXPECT_TRUE(app::IsLauncherName(L"autoupdatevindoran.exe"));
  EXPECT_FALSE(app::IsLauncherName(L"AutoupdateVindoran.bin"));
  EXPECT_FALSE(app::IsLauncherName(L"AutoupdateVindoran (2).exe"));
  EXPECT_FALSE(app::IsLauncherName(L""));
}

TEST(InstallPath, OnlyPlainAsciiAndSixMarks) {
  EXPECT_TRUE(settings::IsValidInstallPath(L"C:\\Games\\KE_Vindoran-2.0\\"));
  EXPECT_TRUE(settings::IsValidInstallPath(L"D:/Sorvalen/KEVindoran/"));
  EXPECT_FALSE(settings::IsValidInstallPath(L"C:\\Program Files\\Game\\"));
  EXPECT_FALSE(settings::IsValidInstallPath(L"D:\\Sorvàlen\\"));
  EXPECT_FALSE(settings::IsValidInstallPath(L"C:\\Game(1)\\"));
  EXPECT_FALSE(settings::IsValidInstallPath(L"C:\\Game~1\\"));
}

TEST(IniInteger, NumbersAsTheReaderTakesThem) {
  struct Case {
    const wchar_t* text;
    int expected;
  } cases[] = {
      {L"42", 42},
      {L"-7", -7},
      {L"+5", 5},
      {L"  12", 12},
      {L"$1F", 31},
      {L"0x10", 16},
      {L"2147483647", 2147483647},
      {L"-2147483648", -2147483647 - 1},
      {L"2147483648", 99},
      {L"", 99},
      {L"12a", 99},
      {L"1.5", 99},
      {L"abc", 99},
      {L"-", 99},
      {L"$FFFFFFFF", -1},
      {L"0x", 99},
  };
  for (const Case& c : cases)
    EXPECT_EQ(settings::ParseIniInteger(c.text, 99), c.expected) << c.text;
}

TEST(LinkRules, OnlyWebAddressesOpen) {
  EXPECT_TRUE(ui::IsWebAddress(L"https://vindoran.vn/"));
  EXPECT_TRUE(ui::IsWebAddress(L"HTTP://example.com"));
  EXPECT_FALSE(ui::IsWebAddress(L""));
  EXPECT_FALSE(ui::IsWebAddress(L"http://"));
  EXPECT_FALSE(ui::IsWebAddress(L"C:\\Windows\\System32\\calc.exe"));
  EXPECT_FALSE(ui::IsWebAddress(L"file:///C:/x.exe"));
  EXPECT_FALSE(ui::IsWebAddress(L"Game.exe"));
  EXPECT_FALSE(ui::IsWebAddress(L"javascript:alert(1)"));
}

TEST(GameLaunch, CompatibilityNameHasOneSeparator) {
  EXPECT_EQ(game::CompatibilityValueName(L"C:\\Games\\Velmira"), L"C:\\Games\\Velmira\\Game.exe");
  EXPECT_EQ(game::CompatibilityValueName(L"C:\\"), L"C:\\Game.exe");
}

TEST(BareFileName, OnlyANameInTheFolderItIsJoinedTo) {
  for (const wchar_t* name : {L"Update Velmira.lnk", L"Cập nhật.lnk", L".lnk", L"a..b.lnk"})
    EXPECT_TRUE(win::IsBareFileName(name)) << name;
  for (const wchar_t* name :
       {L"", L"..", L".", L"..\\x.lnk", L"a/b.lnk", L"C:x.lnk", L"\\\\host\\x.lnk"})
    EXPECT_FALSE(win::IsBareFileName(name)) << name;
}
