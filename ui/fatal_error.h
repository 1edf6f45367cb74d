// The one end of an error that nothing else handled: every place where
// Windows calls the working copy's code on the UI thread, and the entry
// itself, hand such an error here.
#pragma once

#include <exception>
#include <string>

namespace ui {

// The text the error box shows: the system's text of a win::Error, the
// message of any other exception, and nothing for anything else thrown.
std::wstring FatalErrorText(const std::exception_ptr& error);

// Refuses every hand-over from a worker from now on (the window may be gone
// or about to go), shows the error box and ends the process through the
// usual shutdown (exit code 0). Any thread; never returns. A second error
// while the box is up ends the process at once.
[[noreturn]] void ReportFatalError(const std::exception_ptr& error) noexcept;

// Runs `handler` for Windows, which must never see an exception: one that
// escapes goes to ReportFatalError.
template <class Handler>
auto AtWindowsBoundary(Handler&& handler) noexcept -> decltype(handler()) {
  try {
    return handler();
  } catch (...) {
    ReportFatalError(std::current_exception());
  }
}

}  // namespace ui
