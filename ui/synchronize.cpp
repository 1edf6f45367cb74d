#include "ui/synchronize.h"

#include <windows.h>

#include <atomic>
#include <exception>

#include "win/error.h"
#include "win/handles.h"

namespace ui {
namespace {

constexpr UINT kRunWork = WM_APP + 1;

DWORD g_uiThreadId = 0;
HWND g_messageWindow = nullptr;
std::atomic<bool> g_refused{false};

struct Pending {
  const std::function<void()>* work;
  HANDLE done;
  std::exception_ptr error;
};

win::Error RefusedError() { return win::Error(L"The window is closing"); }

LRESULT CALLBACK MessageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunWork) {
    auto* pending = reinterpret_cast<Pending*>(lParam);
    // An exception must not unwind through the system's dispatch; it goes
    // back to the waiting worker instead, as if the work had run there.
    try {
      if (g_refused) throw RefusedError();
      (*pending->work)();
    } catch (...) {
      pending->error = std::current_exception();
    }
    ::SetEvent(pending->done);
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void InitUiThread() {
  g_uiThreadId = ::GetCurrentThreadId();
  WNDCLASSW wc{};
  wc.lpfnWndProc = MessageWindowProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VindoranUiHandOver";
  ::RegisterClassW(&wc);
  g_messageWindow = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                      nullptr, wc.hInstance, nullptr);
  if (!g_messageWindow) win::ThrowLastError();
}

bool IsUiThread() { return ::GetCurrentThreadId() == g_uiThreadId; }

void RefuseHandOvers() { g_refused = true; }

void Synchronize(const std::function<void()>& work) {
  if (IsUiThread()) {
    work();
    return;
  }
  if (g_refused) throw RefusedError();
  win::Handle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done) win::ThrowLastError();
  Pending pending{&work, done.get(), nullptr};
  // The pending record lives on this stack until the UI thread has signalled.
  if (!::PostMessageW(g_messageWindow, kRunWork, 0, reinterpret_cast<LPARAM>(&pending)))
    win::ThrowLastError();
  ::WaitForSingleObject(done.get(), INFINITE);
  if (pending.error) std::rethrow_exception(pending.error);
}

}  // namespace ui
