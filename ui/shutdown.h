// The one way out of the working copy.
#pragma once

namespace ui {

// Closes the single-instance mutex, stops the message loop and ends the
// process with exit code 0 at once. Any thread; never returns. A running
// worker is neither asked to stop nor waited for.
[[noreturn]] void ShutdownApplication();

}  // namespace ui
