#include "windows_of.h"

#include <iterator>

#include "text_compare.h"

namespace uidriver {
namespace {

constexpr UINT kTextTimeoutMs = 2000;

struct TopLevelSearch {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<TopLevelSearch*>(param);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(hwnd, &owner);
  if (owner == search->pid) search->found.push_back(hwnd);
  return TRUE;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> children;
  ::EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

}  // namespace

std::wstring ClassName(HWND hwnd) {
  wchar_t name[256] = {};
  const int length = ::GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
  return std::wstring(name, length > 0 ? length : 0);
}

std::wstring ControlText(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTextTimeoutMs,
                             &length)) {
    return {};
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!::SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, kTextTimeoutMs, &copied)) {
    return {};
  }
  text.resize(copied < length ? copied : length);
  return text;
}

WindowInfo Describe(HWND topLevel) {
  WindowInfo info;
  info.hwnd = topLevel;
  info.className = ClassName(topLevel);
  info.text = ControlText(topLevel);
  ::GetWindowRect(topLevel, &info.rect);
  info.visible = ::IsWindowVisible(topLevel) != FALSE;
  for (HWND hwnd : Descendants(topLevel)) {
    ChildInfo child;
    child.hwnd = hwnd;
    child.className = ClassName(hwnd);
    child.text = ControlText(hwnd);
    child.id = ::GetDlgCtrlID(hwnd);
    ::GetWindowRect(hwnd, &child.rect);
    ::MapWindowPoints(nullptr, topLevel, reinterpret_cast<POINT*>(&child.rect), 2);
    child.visible = ::IsWindowVisible(hwnd) != FALSE;
    info.children.push_back(std::move(child));
  }
  return info;
}

std::vector<WindowInfo> TopLevelWindows(DWORD pid) {
  TopLevelSearch search{pid, {}};
  ::EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  std::vector<WindowInfo> windows;
  for (HWND hwnd : search.found) windows.push_back(Describe(hwnd));
  return windows;
}

HWND FindChild(HWND parent, int controlId) {
  for (HWND hwnd : Descendants(parent)) {
    if (::GetDlgCtrlID(hwnd) == controlId) return hwnd;
  }
  return nullptr;
}

HWND FindChild(HWND parent, const std::wstring& className, size_t index) {
  for (HWND hwnd : Descendants(parent)) {
    if (SameText(ClassName(hwnd), className) && index-- == 0) return hwnd;
  }
  return nullptr;
}

}  // namespace uidriver
