// Which of the system's message icons a dialog shows: the kind of a message
// box or task dialog, as the user tells it apart.
#pragma once

#include <windows.h>

namespace uidriver {

enum class DialogIcon { kNone, kInformation, kWarning, kError, kQuestion, kOther };

// Compares the pixels of the dialog's icon on screen with each system icon
// drawn the same way here; the dialog must be visible and uncovered.
DialogIcon IconOf(HWND dialog);

}  // namespace uidriver
