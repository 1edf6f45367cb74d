// The game client's config.ini as the configuration dialog saves it and as
// the server's default copy arrives: whatever fails on the way, the file is
// the old one or the new one, never half of either, and nothing is left
// beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/game_config.h"
#include "import_patch.h"
#include "servers.h"
#include "settings/ini_file.h"
#include "test_files.h"
#include "win/error.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/strings.h"

namespace {

constexpr char kServerCopy[] = "KeVindoran/UpdateSelf_KEVD/config.ini";

// Values that differ from every key of kGameFile, so that any key written shows.
game::GameConfig NewValues() {
  game::GameConfig values;
  values.gameServPort = 7002;
  values.fullScreen = 1;
  values.paintFps = 144;
  values.uiMode = L"d";
  values.uiVersion = 6;
  values.represent = 4;
  values.dynamicLight = 1;
  values.capPath = L"C:\\Ảnh chụp";
  values.autoCamera = 0;
  return values;
}

const std::string kGameFile =
    "; Vindoran client settings\r\n"
    "[Server]\r\nGameServPort=7001\r\nServerName=Sorvalen 1\r\n"
    "[Client]\r\n; graphics\r\nUiVersion=5\r\nRepresent=3\r\nSound=1\r\nPaintFps=120\r\n"
    "FullScreen=0\r\nUiMode=a\r\nDynamicLight=0\r\nCapPath=\r\nAutoCamera=1\r\n"
    "[Hotkey]\r\nF1=Attack\r\n";

// A folder of its own as the current directory, where the updater keeps config.ini.
class GameConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"vd-game-config";
    testfiles::RemoveTree(folder_);
    ASSERT_TRUE(::CreateDirectoryW(folder_.c_str(), nullptr));
    previous_ = win::CurrentDirectory();
    ASSERT_TRUE(::SetCurrentDirectoryW(folder_.c_str()));
  }
  void TearDown() override {
    ::SetCurrentDirectoryW(previous_.c_str());
    testfiles::RemoveTree(folder_);
  }

  std::wstring File(const std::wstring& name) const { return folder_ + L"\\" + name; }
  std::string Bytes(const std::wstring& name) const { return testfiles::ReadBytes(File(name)); }
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    win::FindHandle find(::FindFirstFileW(File(L"*").c_str(), &entry));
    if (find) {
      do {
        if (entry.cFileName[0] != L'.') names.push_back(entry.cFileName);
      } while (::FindNextFileW(find.get(), &entry));
    }
    return names;
  }

  std::wstring folder_, previous_;
};

// Writes through the profile function, the fifth of which the system
// refuses: another program has the file to itself just then.
int profileWrites = 0;
testfiles::ImportPatch* profilePatch = nullptr;

BOOL WINAPI RefuseTheFifthWrite(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  const auto write = profilePatch->original<decltype(&::WritePrivateProfileStringW)>();
  if (++profileWrites != 5) return write(section, key, value, file);
  win::FileHandle held(::CreateFileW(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  const BOOL written = write(section, key, value, file);
  const DWORD code = ::GetLastError();
  held.reset();
  ::SetLastError(code);
  return written;
}

TEST_F(GameConfigFile, ARefusedSaveLeavesTheOldFileAndNothingBesideIt) {
  struct Case {
    const char* what;
    std::function<void()> during;  // runs the save in its circumstances
  } cases[] = {
      {"a read-only file",
       [&] {
         ::SetFileAttributesW(File(L"config.ini").c_str(), FILE_ATTRIBUTE_READONLY);
         game::SaveGameConfigFile(NewValues());
       }},
      {"a file another program holds",
       [&] {
         win::FileHandle held(::CreateFileW(File(L"config.ini").c_str(), GENERIC_READ,
                                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
         ASSERT_TRUE(held);
         game::SaveGameConfigFile(NewValues());
       }},
      {"the fifth key's write refused",
       [&] {
         profileWrites = 0;
         testfiles::ImportPatch patch("kernel32.dll", "WritePrivateProfileStringW",
                                      reinterpret_cast<void*>(&RefuseTheFifthWrite));
         profilePatch = &patch;
         try {
           game::SaveGameConfigFile(NewValues());
         } catch (...) {
           EXPECT_EQ(profileWrites, 5);  // none after the refusal
           throw;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::SetFileAttributesW(File(L"config.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(testfiles::WriteBytes(File(L"config.ini"), kGameFile));
    std::wstring error;
    try {
      c.during();
    } catch (const win::Error& e) {
      error = e.text();
    }
    // The dialog shows this text; it names the game's file, not a copy.
    EXPECT_EQ(error.rfind(L"Unable to write to " + File(L"config.ini") + L": ", 0), 0u)
        << win::WideToUtf8(error);
    EXPECT_EQ(Bytes(L"config.ini"), kGameFile);
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"config.ini"});
  }
}

TEST_F(GameConfigFile, ASaveMakesTheBytesThatWritingInPlaceWould) {
  // A UTF-16 file stays UTF-16, an ANSI one ANSI, lines of the game stay.
  const std::wstring utf16 = L"\xFEFF[Client]\r\nUiMode=b\r\n; màn hình\r\n";
  struct Case {
    const char* what;
    std::optional<std::string> file;  // none: no file yet
  } cases[] = {
      {"the game's own lines", kGameFile},
      {"UTF-16 with its mark",
       std::string(reinterpret_cast<const char*>(utf16.data()), utf16.size() * sizeof(wchar_t))},
      {"no file", std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A reference of its own each time: the profile functions remember files.
    const std::wstring reference = File(L"reference" + std::to_wstring(++n) + L".ini");
    ::DeleteFileW(File(L"config.ini").c_str());
    if (c.file) {
      ASSERT_TRUE(testfiles::WriteBytes(File(L"config.ini"), *c.file));
      ASSERT_TRUE(testfiles::WriteBytes(reference, *c.file));
    }
    game::SaveGameConfigFile(NewValues());
    game::WriteGameConfigKeys(settings::IniFile(reference), NewValues());
    EXPECT_EQ(Bytes(L"config.ini"), testfiles::ReadBytes(reference));
    EXPECT_NE(Bytes(L"config.ini"), c.file.value_or(""));
    EXPECT_EQ(::GetFileAttributesW(File(L"config.ini.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

// A disk that fills up halfway through the default copy's bytes.
testfiles::ImportPatch* writePatch = nullptr;

BOOL WINAPI WriteHalfThenDiskFull(HANDLE file, LPCVOID bytes, DWORD size, LPDWORD written,
                                  LPOVERLAPPED overlapped) {
  const auto write = writePatch->original<decltype(&::WriteFile)>();
  write(file, bytes, size / 2, written, overlapped);
  ::SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

TEST_F(GameConfigFile, ADefaultCopyThatCannotBeWrittenWholeIsNotKept) {
  const std::string serverCopy = "[Client]\r\nPaintFps=144\r\nUiMode=d\r\nFullScreen=1\r\n";
  itest::PutWwwFile(kServerCopy, serverCopy);
  {
    testfiles::ImportPatch patch("kernel32.dll", "WriteFile",
                                 reinterpret_cast<void*>(&WriteHalfThenDiskFull));
    writePatch = &patch;
    EXPECT_EQ(game::LoadGameConfigFile(), std::nullopt);
  }
  EXPECT_EQ(Names(), std::vector<std::wstring>{});

  // So the next opening fetches it again.
  const std::optional<game::GameConfig> read = game::LoadGameConfigFile();
  itest::RemoveWwwFile(kServerCopy);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->paintFps, 144);
  EXPECT_EQ(read->uiMode, L"d");
  EXPECT_EQ(Bytes(L"config.ini"), serverCopy);
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"config.ini"});
  // The publisher may change it under its URL: caches on the way are asked to revalidate.
  const std::vector<std::string> asked = itest::RequestsFor(std::string("/") + kServerCopy);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), std::string("GET /") + kServerCopy + " 200 " +
                              std::to_string(serverCopy.size()) + " max-age=0");
}

// The server's copy is read into memory whole: one past 1 MiB, or without
// end, is not taken, and the dialog opens on the defaults at once.
TEST_F(GameConfigFile, ADefaultCopyPastItsCapIsNotKept) {
  const std::string atCap = "[Client]\r\nPaintFps=144\r\n;" + std::string((1 << 20) - 25, 'x');
  ASSERT_EQ(atCap.size(), 1u << 20);
  struct Case {
    const char* what;
    std::string serverCopy;  // empty: the endless body of the fault server
    bool kept;
  } cases[] = {
      {"exactly 1 MiB", atCap, true},
      {"one byte more", atCap + "x", false},
      {"without end", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.serverCopy.empty()) {
      itest::RemoveWwwFile(kServerCopy);
      itest::PutWwwFile("endless-config", "");
    } else {
      itest::PutWwwFile(kServerCopy, c.serverCopy);
    }
    const ULONGLONG start = ::GetTickCount64();
    const std::optional<game::GameConfig> read = game::LoadGameConfigFile();
    EXPECT_LT(::GetTickCount64() - start, 10000u);
    itest::RemoveWwwFile("endless-config");
    itest::RemoveWwwFile(kServerCopy);
    EXPECT_EQ(read.has_value(), c.kept);
    EXPECT_EQ(Names(),
              c.kept ? std::vector<std::wstring>{L"config.ini"} : std::vector<std::wstring>{});
    if (c.kept) {
      EXPECT_EQ(Bytes(L"config.ini"), c.serverCopy);
    }
    ::DeleteFileW(File(L"config.ini").c_str());
  }
}

}  // namespace
