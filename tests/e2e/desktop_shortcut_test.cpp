// The desktop shortcut written at the end of every run, read back through
// the shell link object.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "install_folder.h"
#include "servers.h"
#include "waiting.h"
#include "win/handles.h"
#include "win/strings.h"

namespace e2e {
namespace {

std::wstring Desktop() {
  wchar_t path[MAX_PATH] = {};
  ::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

struct Link {
  std::wstring target, folder, description;
};

std::optional<Link> ReadLink(const std::wstring& path) {
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  ::CoInitialize(nullptr);
  Link result;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
        wchar_t text[MAX_PATH] = {};
        link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
        result.target = text;
        link->GetWorkingDirectory(text, MAX_PATH);
        result.folder = text;
        link->GetDescription(text, MAX_PATH);
        result.description = text;
      }
      file->Release();
    }
    link->Release();
  }
  ::CoUninitialize();
  return result;
}

// The shortcuts in a folder, under whatever name, to see that a run added
// none anywhere. Only links: the places compared include C:\, where the
// tests' own files come and go.
std::set<std::wstring> Links(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  win::FindHandle find(::FindFirstFileW((folder + L"\\*.lnk").c_str(), &found));
  if (!find) return names;
  do names.insert(found.cFileName);
  while (::FindNextFileW(find.get(), &found));
  return names;
}

// Runs the updater once with nothing to update; the run's end writes the link.
void RunOnce(const InstallFolder& folder, const std::string& name) {
  itest::PutWwwFile("shortcut/downloadconfig.json", "{\"file2Update\": {}}");
  folder.PutSettings(GameSettings("shortcut", 3, "NameAutoupdate=" + name + "\r\n"));
  uidriver::Process app = folder.Start(L"AutoupdateVindoran.bin");
  HWND window = WaitForMainWindow(app.Pid());
  EXPECT_TRUE(uidriver::WaitUntil(
      [&] {
        return LabelText(window, ui::LabelId::TextPhienBan) == L"Phiên bản: 3" &&
               LabelText(window, ui::LabelId::textPhanTram2) == L"100%";
      },
      30000));
  app.Kill();
}

TEST(DesktopShortcut, PointsAtTheLauncherAndIsRewrittenByEveryRun) {
  InstallFolder folder(L"shortcut");
  folder.PutApp(L"AutoupdateVindoran.bin");
  const std::wstring linkPath = Desktop() + L"\\Cập nhật Velmira.lnk";
  ::DeleteFileW(linkPath.c_str());
  RunOnce(folder, "C\xe1\xba\xadp nh\xe1\xba\xadt Velmira");  // UTF-8 in the file
  std::optional<Link> link = ReadLink(linkPath);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target, folder.path() + L"\\AutoupdateVindoran.exe");
  EXPECT_EQ(link->folder, folder.path() + L"\\");
  EXPECT_EQ(link->description, L"Velmira");

  ::DeleteFileW(linkPath.c_str());
  RunOnce(folder, "C\xe1\xba\xadp nh\xe1\xba\xadt Velmira");
  EXPECT_TRUE(ReadLink(linkPath));
  ::DeleteFileW(linkPath.c_str());
}

TEST(DesktopShortcut, NamesThatAreNotPlainFileNamesWriteNothing) {
  InstallFolder folder(L"shortcut_bad");
  folder.PutApp(L"AutoupdateVindoran.bin");
  // Where such a name could lead: the folder above the desktop, the drive's
  // root; the desktop itself, should it end there under a mangled name.
  const std::wstring places[] = {Desktop(), Desktop() + L"\\..", L"C:"};
  for (const char* name : {"..\\escaped", "C:\\escaped"}) {
    std::set<std::wstring> before[3];
    for (int i = 0; i < 3; ++i) before[i] = Links(places[i]);
    RunOnce(folder, name);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Links(places[i]), before[i]) << name << " " << win::WideToUtf8(places[i]);
  }
}

}  // namespace
}  // namespace e2e
