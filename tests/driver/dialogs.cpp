#include "dialogs.h"

#include <commctrl.h>

#include "text_compare.h"
#include "windows_of.h"

namespace uidriver {
namespace {

// MessageBoxW gives its message text this id on Windows and on Wine.
constexpr int kMessageBoxTextId = 0xFFFF;

LONG_PTR Style(HWND hwnd) { return ::GetWindowLongPtrW(hwnd, GWL_STYLE); }

bool IsTextStatic(const ChildInfo& child) {
  if (!SameText(child.className, L"Static")) return false;
  switch (Style(child.hwnd) & SS_TYPEMASK) {
    case SS_ICON:
    case SS_BITMAP:
    case SS_ENHMETAFILE:
      return false;
    default:
      return true;
  }
}

bool IsPushButton(const ChildInfo& child) {
  if (!SameText(child.className, L"Button")) return false;
  switch (Style(child.hwnd) & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
    case BS_COMMANDLINK:
    case BS_DEFCOMMANDLINK:
      return true;
    default:
      return false;
  }
}

int IdOf(Button button) {
  switch (button) {
    case Button::kYes:
      return IDYES;
    case Button::kNo:
      return IDNO;
    case Button::kOk:
      return IDOK;
    case Button::kCancel:
      break;
  }
  return IDCANCEL;
}

}  // namespace

std::wstring DialogText(HWND dialog) {
  const std::vector<ChildInfo> children = Describe(dialog).children;
  for (const ChildInfo& child : children) {
    if (child.id == kMessageBoxTextId && IsTextStatic(child)) return child.text;
  }
  std::wstring joined;
  for (const ChildInfo& child : children) {
    if (!child.visible || child.text.empty() || !IsTextStatic(child)) continue;
    if (!joined.empty()) joined += L'\n';
    joined += child.text;
  }
  return joined;
}

std::vector<std::wstring> DialogButtons(HWND dialog) {
  std::vector<std::wstring> texts;
  for (const ChildInfo& child : Describe(dialog).children) {
    if (child.visible && IsPushButton(child)) texts.push_back(child.text);
  }
  return texts;
}

bool AnswerDialog(HWND dialog, Button button) {
  const int id = IdOf(button);
  for (const ChildInfo& child : Describe(dialog).children) {
    if (child.id != id || !child.visible || !IsPushButton(child)) continue;
    return ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                          reinterpret_cast<LPARAM>(child.hwnd)) != FALSE;
  }
  return false;
}

}  // namespace uidriver
