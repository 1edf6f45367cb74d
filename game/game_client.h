// What the updater knows of the game client's processes.
#pragma once

namespace game {

// The game client's executable name, whatever the GameFile setting says.
inline constexpr wchar_t kGameProcessName[] = L"Game.exe";

// Terminates every running "Game.exe" (exact case) with exit code 0, without
// waiting for them to end; a process that cannot be opened is left alone.
void CloseRunningGames();

}  // namespace game
