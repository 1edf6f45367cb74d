// The two readers of the updater's settings file, on real files read through
// the real private-profile functions and SimpleIni.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "settings/settings_file.h"
#include "win/handles.h"

namespace {

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"vd_settings_test.ini";
    ::DeleteFileW(path_.c_str());  // a leftover of an interrupted run
  }
  void TearDown() override { ::DeleteFileW(path_.c_str()); }

  void Write(const std::string& bytes) {
    win::FileHandle file(::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }

  std::wstring path_;
};

TEST_F(SettingsFileTest, ChecksTellMissingAndDamagedFiles) {
  EXPECT_EQ(settings::CheckSettingsFile(path_), settings::SettingsFileState::kMissing);
  for (const char* noSection :
       {"", "; only a comment\r\n# another\r\n", "Version=3\r\nServer=x\r\n"}) {
    Write(noSection);
    EXPECT_EQ(settings::CheckSettingsFile(path_), settings::SettingsFileState::kNoSection)
        << noSection;
  }
  Write("[Other]\r\nVersion=3\r\n");
  EXPECT_EQ(settings::CheckSettingsFile(path_), settings::SettingsFileState::kOk);
}

TEST_F(SettingsFileTest, StartupReadsEveryKeyCaseInsensitively) {
  Write(
      "[autoUPDATE]\r\nversion=1234\r\nSERVER=http://h/x/\r\nVersionFile=v.xml\r\n"
      "JsonFile=list.json\r\nIndexLink=https://a/\r\nForumLink=https://b/\r\n"
      "RegisterLink=https://c/\r\nGameFile=Other.exe\r\n");
  settings::StartupSettings s = settings::ReadStartupSettings(path_);
  EXPECT_EQ(s.version, 1234);
  EXPECT_EQ(s.server, L"http://h/x/");
  EXPECT_EQ(s.versionFile, L"v.xml");
  EXPECT_EQ(s.jsonFile, L"list.json");
  EXPECT_EQ(s.indexLink, L"https://a/");
  EXPECT_EQ(s.forumLink, L"https://b/");
  EXPECT_EQ(s.registerLink, L"https://c/");
  EXPECT_EQ(s.gameFile, L"Other.exe");
}

TEST_F(SettingsFileTest, MissingKeysTakeTheDefaultsOfEachReading) {
  Write("[Other]\r\nVersion=9\r\nNameAutoupdate=x\r\n");
  settings::StartupSettings start = settings::ReadStartupSettings(path_);
  EXPECT_EQ(start.version, 1);
  // The host is this build's update host (a CMake cache variable).
  EXPECT_EQ(start.server, L"" VINDORAN_UPDATE_HOST L"/KeVindoran/autoupdateKEVD/");
  EXPECT_EQ(start.versionFile, L"version.xml");
  EXPECT_EQ(start.jsonFile, L"downloadconfig.json");
  EXPECT_EQ(start.indexLink, L"https://vindoran.vn/");
  EXPECT_EQ(start.forumLink, L"https://www.facebook.com/vindoran.vn");
  EXPECT_EQ(start.registerLink, L"https://id.vindoran.vn/dang-ky");
  EXPECT_EQ(start.gameFile, L"Game.exe");

  settings::FinishSettings finish = settings::ReadFinishSettings(path_);
  EXPECT_EQ(finish.version, 0);
  EXPECT_EQ(finish.indexLink, L"");
  EXPECT_EQ(finish.forumLink, L"");
  EXPECT_EQ(finish.registerLink, L"");
  EXPECT_EQ(finish.gameFile, L"Game.exe");
  EXPECT_EQ(finish.nameGame, L"Game Velmira");
  EXPECT_EQ(finish.nameAutoupdate, L"Update Velmira");
}

TEST_F(SettingsFileTest, VersionThatIsNotANumberGivesTheDefault) {
  Write("[Autoupdate]\r\nVersion=abc\r\n");
  EXPECT_EQ(settings::ReadStartupSettings(path_).version, 1);
  EXPECT_EQ(settings::ReadFinishSettings(path_).version, 0);
}

// The speed cap is optional: missing, negative or not a number, there is none.
TEST_F(SettingsFileTest, SpeedCapInKiBPerSecond) {
  const struct {
    const char* file;
    int cap;
  } cases[] = {
      {"[Autoupdate]\r\nVersion=3\r\n", 0},          {"[Autoupdate]\r\nmaxspeedkb=512\r\n", 512},
      {"[Autoupdate]\r\nMaxSpeedKB=0x100\r\n", 256}, {"[Autoupdate]\r\nMaxSpeedKB=0\r\n", 0},
      {"[Autoupdate]\r\nMaxSpeedKB=-20\r\n", 0},     {"[Autoupdate]\r\nMaxSpeedKB=fast\r\n", 0},
      {"[Other]\r\nMaxSpeedKB=512\r\n", 0},
  };
  for (const auto& c : cases) {
    Write(c.file);
    EXPECT_EQ(settings::ReadStartupSettings(path_).maxSpeedKB, c.cap) << c.file;
  }
}

TEST_F(SettingsFileTest, NamesAreReadAsUtf8FromTheRawBytes) {
  // A byte-order mark, comments and other capitals must not disturb SimpleIni.
  Write(
      "\xEF\xBB\xBF; comment\r\n[AUTOUPDATE]\r\n# another\r\nVersion=7\r\n"
      "namegame=Game V\xC3\xA0o\r\nNameAutoupdate=C\xE1\xBA\xADp nh\xE1\xBA\xADt Velmira\r\n");
  settings::FinishSettings s = settings::ReadFinishSettings(path_);
  EXPECT_EQ(s.nameGame, L"Game Vào");
  EXPECT_EQ(s.nameAutoupdate, L"Cập nhật Velmira");
}

}  // namespace
