// A label: a real STATIC child window, so other programs can read its text.
// It sizes itself to its caption and is either opaque (its own colour) or
// transparent (the parent's picture shows through). UI thread only.
#pragma once

#include <windows.h>

#include <string>

#include "ui/main_form_design.h"
#include "win/handles.h"

namespace ui {

class StaticText {
 public:
  void Create(HWND parent, const LabelDesign& design, int dpi);
  void Rescale(int dpi);

  void SetCaption(const std::wstring& caption);
  const std::wstring& Caption() const { return caption_; }
  void SetTransparent(bool transparent);
  bool Transparent() const { return transparent_; }

  HWND hwnd() const { return hwnd_.get(); }
  // Answer to the parent's WM_CTLCOLORSTATIC for this label. `see_through`
  // is a brush of the parent's picture aligned to the parent's client area.
  HBRUSH ColorFor(HDC dc, HBRUSH seeThrough) const;

 private:
  void Resize();

  LabelDesign design_{};
  int dpi_ = 96;
  std::wstring caption_;
  bool transparent_ = false;
  win::Window hwnd_;
  win::GdiObject font_;
};

}  // namespace ui
