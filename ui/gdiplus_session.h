// GDI+ must be started before any picture is loaded and shut down after the
// last one is gone; one session lives for the whole UI.
#pragma once

#include <windows.h>

namespace ui {

class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;

 private:
  ULONG_PTR token_ = 0;
};

}  // namespace ui
