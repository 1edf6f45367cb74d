// The highest accepted release in the machine's registry, read back through
// every way a player's folder can be spelled or reached: each must find the
// one number, or an older signed record would be taken again.
#include "update/release_store.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recording_display.h"
#include "servers.h"
#include "signed_files.h"
#include "signing_key.h"
#include "test_files.h"
#include "unix_links.h"
#include "update/release_check.h"
#include "win/files.h"
#include "win/strings.h"

namespace {

const wchar_t kRoot[] = L"C:\\vdtest_release_store";
const wchar_t kFolder[] = L"C:\\vdtest_release_store\\InstallFolderLong";
const wchar_t kOtherFolder[] = L"C:\\vdtest_release_store\\OtherFolder";
const wchar_t kLink[] = L"C:\\vdtest_release_store\\link";
constexpr wchar_t kDrive = L'R';  // of the prefix, used by no other test
// How earlier updaters named kFolder's value, and a folder's that is gone.
const wchar_t kOldName[] = L"c:\\vdtest_release_store\\installfolderlong";
const wchar_t kGoneName[] = L"c:\\vdtest_release_store\\gone";

std::optional<uint64_t> StoredUnder(const std::wstring& name) {
  uint64_t number = 0;
  DWORD size = sizeof number;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, update::kReleasesKey, name.c_str(), RRF_RT_REG_QWORD,
                     nullptr, &number, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return number;
}

class ReleaseStore : public ::testing::Test {
 protected:
  ReleaseStore() {
    testfiles::MapDrive(kDrive, nullptr);
    testfiles::RemoveTreeWithLinks(kRoot);
    ::CreateDirectoryW(kRoot, nullptr);
    ::CreateDirectoryW(kFolder, nullptr);
    ::CreateDirectoryW(kOtherFolder, nullptr);
    Forget();
  }
  ~ReleaseStore() override {
    Forget();
    testfiles::MapDrive(kDrive, nullptr);
    testfiles::RemoveTreeWithLinks(kRoot);
  }
  // Also what a broken-off run left under the old names, which would be carried over.
  static void Forget() {
    for (const std::wstring& name :
         {update::ReleaseValueName(kFolder), update::ReleaseValueName(kOtherFolder),
          std::wstring(kOldName), std::wstring(kGoneName)})
      ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, update::kReleasesKey, name.c_str());
  }
};

TEST_F(ReleaseStore, EverySpellingOfTheFolderReadsItsOneNumber) {
  wchar_t shortName[MAX_PATH] = {};
  ASSERT_NE(::GetShortPathNameW(kFolder, shortName, MAX_PATH), 0u);
  ASSERT_NE(std::wstring(shortName), kFolder) << "Wine gave the folder no short name";
  ASSERT_TRUE(testfiles::MakeFolderLink(kLink, kFolder));
  ASSERT_TRUE(testfiles::MapDrive(kDrive, kRoot));
  ASSERT_TRUE(update::StoreRelease(kFolder, 7));
  struct Case {
    const char* what;
    std::wstring spelling;
  } cases[] = {
      {"as stored", kFolder},
      {"in other letter case", L"c:\\VDTEST_RELEASE_STORE\\installfolderLONG"},
      {"with a trailing backslash", std::wstring(kFolder) + L"\\"},
      {"by its short name", shortName},
      {"through another drive letter", L"R:\\InstallFolderLong"},
      {"through a link to it", kLink},
  };
  for (const Case& c : cases)
    EXPECT_EQ(update::HighestRelease(c.spelling), std::optional<uint64_t>(7)) << c.what;
  EXPECT_EQ(update::HighestRelease(kOtherFolder), std::nullopt) << "another folder's number";

  // Stored through one spelling, read through another.
  ASSERT_TRUE(update::StoreRelease(L"R:\\InstallFolderLong\\", 8));
  EXPECT_EQ(update::HighestRelease(kLink), std::optional<uint64_t>(8));
  EXPECT_EQ(update::HighestRelease(kOtherFolder), std::nullopt);
}

// A run reads the install folder from the current directory, spelled as the
// updater was started: after release 7 was accepted there, release 5 is
// refused however the directory is spelled. (Wine gives the directory back
// in the folder's own letter case, and with a trailing backslash only at a
// drive's root, as R: is here.)
TEST_F(ReleaseStore, AnOlderReleaseIsRefusedFromEverySpellingOfTheCurrentDirectory) {
  wchar_t shortName[MAX_PATH] = {};
  ASSERT_NE(::GetShortPathNameW(kFolder, shortName, MAX_PATH), 0u);
  ASSERT_TRUE(testfiles::MakeFolderLink(kLink, kFolder));
  ASSERT_TRUE(testfiles::MapDrive(kDrive, kFolder));
  const testfiles::SigningKey key = testfiles::SigningKey::Generate();
  const update::Publisher publisher(key.PublicKeyText());
  for (const uint64_t number : {5, 7}) {
    testfiles::RecordFields fields = itest::FreshRecord(number);
    fields.channel = "m.json";
    fields.manifest = fields.launcher = fields.config = itest::Recorded("x");
    itest::PutReleaseRecord("relstore/" + std::to_string(number) + "/m.json.release", fields, key);
  }
  wchar_t before[MAX_PATH] = {};
  ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, before), 0u);
  // What the run saw as its current directory, and what it took.
  const auto accept = [&](const std::wstring& directory, uint64_t number,
                          itest::RecordingDisplay& display) {
    EXPECT_TRUE(::SetCurrentDirectoryW(directory.c_str()));
    const std::wstring seen = win::CurrentDirectory();
    const bool taken =
        update::AcceptReleaseForRun(
            publisher, itest::NginxUrl(L"/relstore/" + std::to_wstring(number) + L"/m.json"),
            L"m.json", display)
            .has_value();
    ::SetCurrentDirectoryW(before);
    return std::make_pair(seen, taken);
  };
  itest::RecordingDisplay first;
  ASSERT_EQ(accept(kFolder, 7, first), std::make_pair(std::wstring(kFolder), true));
  const std::vector<std::wstring> refused = {
      L"message: Lỗi: Bản phát hành trên server (số 5) cũ hơn bản đã cài (số 7). Bản cập nhật "
      L"này đã bị từ chối.",
      L"release refused"};
  for (const std::wstring& spelling :
       {std::wstring(shortName), std::wstring(L"R:\\"), std::wstring(kLink)}) {
    SCOPED_TRACE(win::WideToUtf8(spelling));
    itest::RecordingDisplay display;
    EXPECT_EQ(accept(spelling, 5, display), std::make_pair(spelling, false));
    EXPECT_EQ(display.calls, refused);
  }
}

// Earlier updaters named each value after the folder's path as reached,
// lowercased and without a trailing backslash (kOldName): such a number still counts,
// through any spelling, and is moved to the folder's own value once.
TEST_F(ReleaseStore, ANumberStoredUnderThePathIsCarriedOver) {
  struct Case {
    const char* what;
    std::optional<uint64_t> stored;  // under the folder's own value first
    uint64_t old;
    uint64_t expected;
  } cases[] = {
      {"nothing stored since", std::nullopt, 9, 9},
      {"a lower number stored since", 4, 9, 9},
      {"a higher number stored since", 12, 9, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, update::kReleasesKey,
                         update::ReleaseValueName(kFolder).c_str());
    if (c.stored) {
      ASSERT_TRUE(update::StoreRelease(kFolder, *c.stored));
    }
    for (const wchar_t* name : {kOldName, kGoneName})
      ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, update::kReleasesKey, name, REG_QWORD, &c.old,
                                  sizeof c.old),
                ERROR_SUCCESS);
    EXPECT_EQ(update::HighestRelease(L"C:\\VDTEST_RELEASE_STORE\\INSTALLFOLDERLONG\\"),
              std::optional<uint64_t>(c.expected));
    EXPECT_EQ(StoredUnder(update::ReleaseValueName(kFolder)), std::optional<uint64_t>(c.expected));
    EXPECT_EQ(StoredUnder(kOldName), std::nullopt) << "the old value is read once";
    // A folder that is not there now keeps its number for a later start.
    EXPECT_EQ(StoredUnder(kGoneName), std::optional<uint64_t>(c.old));
    EXPECT_EQ(update::HighestRelease(kOtherFolder), std::nullopt);
  }
}

}  // namespace
