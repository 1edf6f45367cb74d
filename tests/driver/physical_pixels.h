// While one lives, this thread reads the rectangles of every window (another
// process's included) in that window's own pixels, not scaled to this
// thread's dpi: what is on the screen.
#pragma once

#include <windows.h>

namespace uidriver {

class PhysicalPixels {
 public:
  PhysicalPixels()
      : previous_(::SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {}
  PhysicalPixels(const PhysicalPixels&) = delete;
  PhysicalPixels& operator=(const PhysicalPixels&) = delete;
  ~PhysicalPixels() {
    if (previous_) ::SetThreadDpiAwarenessContext(previous_);
  }

 private:
  DPI_AWARENESS_CONTEXT previous_;
};

}  // namespace uidriver
