// Starting the game client: the compatibility mark, then the shell's "open".
#pragma once

#include <string>

namespace game {

// The value name of the compatibility record: `folder` and "Game.exe" with
// one separator between them (also at a drive root).
std::wstring CompatibilityValueName(const std::wstring& folder);

// Marks the install folder's "Game.exe" for the reduced-colour layer
// (HKCU ...\AppCompatFlags\Layers). Every failure is ignored.
void SetGameCompatibilityLayer();

// Opens `gameFile`, a bare file name (win::IsBareFileName), in the current
// directory through the shell; false when the shell could not start it, and
// for any other name: the updater runs elevated, and a path, a share or a
// drive in the settings file would start a program from anywhere.
bool OpenGameFile(const std::wstring& gameFile);

// The message when the game cannot be started.
std::wstring CannotStartText(const std::wstring& gameFile);

}  // namespace game
