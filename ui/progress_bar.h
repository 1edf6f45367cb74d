// A progress bar child window, range 0 to 100. UI thread only.
#pragma once

#include <windows.h>

#include "ui/main_form_design.h"
#include "win/handles.h"

namespace ui {

class ProgressBar {
 public:
  void Create(HWND parent, const BarDesign& design, int dpi);
  void Rescale(int dpi);
  void SetPosition(int percent);
  int Position() const;
  HWND hwnd() const { return hwnd_.get(); }

 private:
  BarDesign design_{};
  win::Window hwnd_;
};

}  // namespace ui
