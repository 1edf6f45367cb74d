/*
 * Ends the process with exit code 0, releasing the single-instance hold first.
 */
#include "app/shutdown.h"

#include <windows.h>

#include "app/single_instance.h"

namespace app {

void ShutdownApplication() {
  ReleaseSingleInstance();
  ::PostQuitMessage(0);
  ::ExitProcess(0);
}

}  // namespace app
