// Reading and answering message boxes and task dialogs ("#32770" windows).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace uidriver {

enum class Button { kYes, kNo, kOk, kCancel };

// The message of a MessageBoxW (its Static with id 0xFFFF) or, failing that,
// the texts of all visible, non-empty text Statics joined by "\n" (how Wine
// lays out a task dialog's main instruction, content and footer).
std::wstring DialogText(HWND dialog);

// Texts of the visible push buttons, in creation order.
std::vector<std::wstring> DialogButtons(HWND dialog);

// Clicks the button with control id IDYES/IDNO/IDOK/IDCANCEL by posting the
// dialog its WM_COMMAND, so the caller never blocks on the target's modal loop.
// False when the dialog has no such visible button.
bool AnswerDialog(HWND dialog, Button button);

}  // namespace uidriver
