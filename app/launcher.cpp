#include "app/launcher.h"

#include <windows.h>

#include <string>

#include "app/names.h"
#include "app/single_instance.h"
#include "win/files.h"
#include "win/handles.h"

namespace app {
namespace {

template <class Attempt>
bool Retry(const LaunchPolicy& policy, Attempt attempt) {
  for (int i = 0; i < policy.attempts; ++i) {
    if (attempt()) return true;
    ::Sleep(policy.pauseMs);
  }
  return false;
}

}  // namespace

bool LaunchWorkingCopy(const LaunchPolicy& policy) {
  if (win::FileExists(kWorkingCopyName)) {
    bool deleted = Retry(policy, [] {
      ::SetFileAttributesW(kWorkingCopyName, FILE_ATTRIBUTE_NORMAL);
      return ::DeleteFileW(kWorkingCopyName) != FALSE;
    });
    if (!deleted) return false;
  }
  if (!Retry(policy, [] { return ::CopyFileW(kLauncherName, kWorkingCopyName, FALSE) != FALSE; }))
    return false;

  // The working copy takes the mutex as soon as it starts; if we still held it,
  // it would take us for a second running copy.
  ReleaseSingleInstance();

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(kWorkingCopyName, nullptr /* no arguments, so never the restart switch */, nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
    return false;
  win::Handle processHandle(process.hProcess);
  win::Handle threadHandle(process.hThread);
  return true;
}

}  // namespace app
