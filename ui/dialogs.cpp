#include "ui/dialogs.h"

#include <windows.h>

#include <commctrl.h>

#include <atomic>

#include "ui/synchronize.h"

namespace ui {
namespace {

std::atomic<HWND> g_owner{nullptr};

constexpr wchar_t kTitle[] = L"AutoUpdate Game";

PCWSTR IconOf(DialogKind kind, bool* useHandle) {
  *useHandle = false;
  switch (kind) {
    case DialogKind::kConfirmation:
      // Task dialogs have no question icon of their own.
      *useHandle = true;
      return nullptr;
    case DialogKind::kError:
      return TD_ERROR_ICON;
    case DialogKind::kWarning:
      return TD_WARNING_ICON;
    case DialogKind::kInformation:
      return TD_INFORMATION_ICON;
    case DialogKind::kPlain:
      break;
  }
  return nullptr;
}

}  // namespace

void SetDialogOwner(void* hwnd) { g_owner = static_cast<HWND>(hwnd); }
void* DialogOwner() { return g_owner; }

void ShowMessage(const std::wstring& text) { ::MessageBoxW(g_owner, text.c_str(), kTitle, MB_OK); }

void ShowErrorBox(const std::wstring& text) {
  HWND owner = g_owner;
  ::MessageBoxW(::IsWindow(owner) ? owner : nullptr, text.c_str(), kTitle, MB_OK | MB_ICONERROR);
}

void Notify(const std::wstring& text) {
  Synchronize([&text] { ShowMessage(text); });
}

DialogResult MessageDlg(const std::wstring& text, DialogKind kind, unsigned buttons) {
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = g_owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = kTitle;
  config.pszContent = text.c_str();
  if (buttons & kButtonOk) config.dwCommonButtons |= TDCBF_OK_BUTTON;
  if (buttons & kButtonYes) config.dwCommonButtons |= TDCBF_YES_BUTTON;
  if (buttons & kButtonNo) config.dwCommonButtons |= TDCBF_NO_BUTTON;
  if (buttons & kButtonCancel) config.dwCommonButtons |= TDCBF_CANCEL_BUTTON;
  bool useHandle = false;
  config.pszMainIcon = IconOf(kind, &useHandle);
  if (useHandle) {
    config.dwFlags |= TDF_USE_HICON_MAIN;
    config.hMainIcon = ::LoadIconW(nullptr, IDI_QUESTION);
  }
  int pressed = IDCANCEL;
  if (FAILED(::TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) pressed = IDCANCEL;
  switch (pressed) {
    case IDOK:
      return DialogResult::kOk;
    case IDYES:
      return DialogResult::kYes;
    case IDNO:
      return DialogResult::kNo;
    default:
      return DialogResult::kCancel;
  }
}

}  // namespace ui
