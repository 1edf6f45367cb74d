#include "ui/shutdown.h"

#include <windows.h>

#include "update/single_instance.h"

namespace ui {

void ShutdownApplication() {
  update::ReleaseSingleInstance();
  ::PostQuitMessage(0);
  ::ExitProcess(0);
}

}  // namespace ui
