#include "ui/progress_bar.h"

#include <commctrl.h>

#include "ui/dpi.h"

namespace ui {

void ProgressBar::Create(HWND parent, const BarDesign& design, int dpi) {
  design_ = design;
  hwnd_.reset(::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(design.controlId)),
                                ::GetModuleHandleW(nullptr), nullptr));
  ::SendMessageW(hwnd(), PBM_SETRANGE32, 0, 100);
  Rescale(dpi);
}

void ProgressBar::Rescale(int dpi) {
  RECT r = ScaleRect(design_.rect, dpi);
  ::SetWindowPos(hwnd(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void ProgressBar::SetPosition(int percent) { ::SendMessageW(hwnd(), PBM_SETPOS, percent, 0); }

int ProgressBar::Position() const {
  return static_cast<int>(::SendMessageW(hwnd(), PBM_GETPOS, 0, 0));
}

}  // namespace ui
