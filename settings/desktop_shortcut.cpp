#include "settings/desktop_shortcut.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include "win/files.h"

namespace settings {
namespace {

template <class Interface>
struct ComPtr {
  Interface* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
};

}  // namespace

void CreateDesktopShortcut(const std::wstring& linkFileName, const std::wstring& targetPath,
                           const std::wstring& description) {
  if (!win::IsBareFileName(linkFileName)) return;
  wchar_t desktop[MAX_PATH];
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT,
                                desktop)))
    return;
  const std::wstring linkPath = std::wstring(desktop) + L"\\" + linkFileName;
  const std::wstring workingFolder = win::FolderOf(targetPath);

  const bool initialised = SUCCEEDED(::CoInitialize(nullptr));
  {
    ComPtr<IShellLinkW> link;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IShellLinkW, reinterpret_cast<void**>(&link.p)))) {
      link.p->SetPath(targetPath.c_str());
      link.p->SetWorkingDirectory(workingFolder.c_str());
      link.p->SetDescription(description.c_str());
      ComPtr<IPersistFile> file;
      if (SUCCEEDED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p))))
        file.p->Save(linkPath.c_str(), TRUE);
    }
  }
  if (initialised) ::CoUninitialize();
}

}  // namespace settings
