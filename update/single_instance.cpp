#include "update/single_instance.h"

#include <windows.h>

#include <atomic>

#include "update/names.h"

namespace update {
namespace {
// Written by the entry before any worker exists; read by whichever thread shuts down.
std::atomic<HANDLE> g_mutex{nullptr};
}  // namespace

InstanceState TakeSingleInstance() {
  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, kMutexName);
  if (!mutex) return InstanceState::kUnguarded;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return InstanceState::kAlreadyRunning;
  }
  g_mutex = mutex;
  return InstanceState::kFirst;
}

void ReleaseSingleInstance() {
  if (HANDLE mutex = g_mutex.exchange(nullptr)) ::CloseHandle(mutex);
}

}  // namespace update
