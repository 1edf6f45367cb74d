// Which link on the way to a file the updater refuses to write or delete
// through: only those inside the install folder, however the folder's path
// is spelled; the folder itself may be reached through one.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "test_files.h"
#include "unix_links.h"
#include "win/files.h"
#include "win/strings.h"

namespace {

const wchar_t kRoot[] = L"C:\\vdtest_link_on_path";

TEST(LinkOnPath, OnlyALinkInsideTheInstallFolderIsFound) {
  const std::wstring root = kRoot;
  const std::wstring install = root + L"\\install";
  ASSERT_TRUE(testfiles::RemoveTreeWithLinks(root));
  for (const std::wstring& folder :
       {root, install, install + L"\\plain", root + L"\\outside", root + L"\\outside\\maps"})
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(testfiles::MakeFolderLink(install + L"\\data", root + L"\\outside"));
  ASSERT_TRUE(testfiles::MakeFolderLink(root + L"\\linked", install));
  const struct {
    const char* what;
    std::wstring base, path, link;
  } cases[] = {
      {"a folder above the file", install, install + L"\\data\\maps\\a.pak", install + L"\\data"},
      {"the path itself", install, install + L"\\data", install + L"\\data"},
      {"the folder in other letter case", L"c:\\VDTEST_LINK_ON_PATH\\Install",
       install + L"\\data\\a.pak", install + L"\\data"},
      {"the folder with a trailing backslash", install + L"\\", install + L"\\data\\a.pak",
       install + L"\\data"},
      {"a doubled separator", install, install + L"\\\\data\\a.pak", install + L"\\\\data"},
      {"forward slashes", install, install + L"/data/a.pak", install + L"/data"},
      {"no link on the way", install, install + L"\\plain\\a.pak", L""},
      {"a folder that does not exist yet", install, install + L"\\new\\data\\a.pak", L""},
      {"the install folder reached through a link", root + L"\\linked",
       root + L"\\linked\\plain\\a.pak", L""},
      {"a path outside the folder: only its end", install + L"\\plain", install + L"\\data\\a.pak",
       L""},
      {"a path outside the folder that is a link", install + L"\\plain", install + L"\\data",
       install + L"\\data"},
      {"a folder whose name begins like the install folder's", install + L"\\da",
       install + L"\\data\\a.pak", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(win::LinkOnPath(c.base, c.path), c.link) << c.what;
  testfiles::RemoveTree(root);
  EXPECT_EQ(::GetFileAttributesW(root.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
