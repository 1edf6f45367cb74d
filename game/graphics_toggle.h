// The PowerShell commands that switch the Intel graphics adapters off and
// on around a game start, and the hidden way they are run.
#pragma once

#include <array>
#include <string>

namespace game {

// "powershell.exe -Command "<pipeline>"" for, in the order the toggle runs
// them: disable Iris Xe, disable UHD, enable Iris Xe, enable UHD.
const std::array<std::wstring, 4>& AdapterCommandLines();

// Windows PowerShell in the system folder.
std::wstring SystemPowerShellPath();

// Runs a "powershell.exe ..." command line hidden, without a console, and
// waits for it without limit. The program is always the system's
// PowerShell, never a "powershell.exe" found along the search path (whose
// first place is the install folder, filled by the update server). Empty
// when it ran; otherwise what to tell the user, who goes on either way.
[[nodiscard]] std::wstring RunHiddenCommand(const std::wstring& commandLine);

}  // namespace game
