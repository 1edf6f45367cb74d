#include "ui/folder_browser.h"

#include <shlobj.h>

#include "win/handles.h"

namespace ui {
namespace {

struct ItemIdListTraits {
  using Type = PIDLIST_ABSOLUTE;
  static Type Invalid() { return nullptr; }
  static void Close(Type p) { ::CoTaskMemFree(p); }
};

}  // namespace

std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& instruction) {
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = instruction.c_str();
  info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON;
  win::Unique<ItemIdListTraits> chosen(::SHBrowseForFolderW(&info));
  if (!chosen) return std::nullopt;
  wchar_t path[MAX_PATH];
  if (!::SHGetPathFromIDListW(chosen.get(), path)) return std::nullopt;
  return std::wstring(path);
}

}  // namespace ui
