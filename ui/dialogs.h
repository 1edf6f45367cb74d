// The one way to show a message to the user. UI thread only: workers go
// through Synchronize.
#pragma once

#include <string>

namespace ui {

enum class DialogKind { kPlain, kConfirmation, kError, kWarning, kInformation };

// Buttons as flags, so any set can be asked for (Yes + Cancel, Yes alone, ...).
enum DialogButtons : unsigned {
  kButtonOk = 1,
  kButtonYes = 2,
  kButtonNo = 4,
  kButtonCancel = 8,
};

enum class DialogResult { kOk, kYes, kNo, kCancel };

// A plain box with OK, owned by the main window when there is one.
void ShowMessage(const std::wstring& text);

// The box of an error that ends the working copy: error icon, OK.
void ShowErrorBox(const std::wstring& text);

// ShowMessage from any thread: on the UI thread, waiting until it is closed.
void Notify(const std::wstring& text);

// A message dialog of the given kind; closing it by Escape or its close box
// answers Cancel.
DialogResult MessageDlg(const std::wstring& text, DialogKind kind, unsigned buttons);

// The window that owns message boxes (the main window once it exists, a
// modal dialog while it is shown).
void SetDialogOwner(void* hwnd);
void* DialogOwner();

}  // namespace ui
