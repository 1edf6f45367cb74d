// Finding, starting and ending processes the way a test harness needs.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "win/handles.h"

namespace uidriver {

// A bare file name matches the exe name of every process; a path (one with a
// slash or backslash) matches the full image path. Both ignore case.
std::vector<DWORD> FindProcesses(const std::wstring& imageNameOrPath);

// Owns a process handle. Destruction only closes the handle: the process lives
// on, so a test that must not leak a process calls Kill() or KillAll().
class Process {
 public:
  Process() = default;
  Process(win::Handle handle, DWORD pid) : handle_(std::move(handle)), pid_(pid) {}

  explicit operator bool() const { return static_cast<bool>(handle_); }
  DWORD Pid() const { return pid_; }
  HANDLE Handle() const { return handle_.get(); }

  bool IsRunning() const;
  // The exit code, or nothing when the process is still running after timeoutMs.
  std::optional<DWORD> WaitExit(DWORD timeoutMs) const;
  // Terminates the process and waits until it is gone; false if it could not be ended.
  bool Kill(UINT exitCode = 1);

 private:
  win::Handle handle_;
  DWORD pid_ = 0;
};

// Starts exePath with the given command-line arguments (already quoted as the
// target expects). An empty currentDir inherits ours. Throws std::system_error.
Process Start(const std::wstring& exePath, const std::wstring& arguments,
              const std::wstring& currentDir = L"");
// A process that runs already, to wait for its end; false when it is gone.
Process Attach(DWORD pid);

// Processes whose program lies in `folder` or below it.
std::vector<DWORD> FindProcessesIn(const std::wstring& folder);

// Terminates every process that FindProcesses(imageName) finds and waits for
// each to end.
void KillAll(const std::wstring& imageName);
// The same for FindProcessesIn(folder), again and again until none is left
// (an ended launcher may just have started another), for at most 10 s: ends
// what a test started there and nothing else. False, with a line on stderr
// naming the folder and what still runs there, when it gave up.
bool KillAllIn(const std::wstring& folder);

}  // namespace uidriver
