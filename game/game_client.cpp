#include "game/game_client.h"

#include "win/handles.h"
#include "win/processes.h"

namespace game {

void CloseRunningGames() {
  for (DWORD id : win::FindProcessesByName(kGameProcessName)) {
    win::Handle process(::OpenProcess(PROCESS_TERMINATE, FALSE, id));
    if (process) ::TerminateProcess(process.get(), 0);
  }
}

}  // namespace game
