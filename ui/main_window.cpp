// Building, drawing and mouse handling of the main window.
#include "ui/main_window.h"

#include "ui/gdiplus_headers.h"

#include <stdexcept>
#include <utility>

#include "ui/dialogs.h"
#include "ui/dpi.h"
#include "ui/resource_ids.h"

TMainAutoUpdate* MainAutoUpdate = nullptr;

namespace {

constexpr wchar_t kCaption[] = L"AutoUpdate Game";

}  // namespace

TMainAutoUpdate::TMainAutoUpdate(update::Publisher publisher) : publisher_(std::move(publisher)) {
  // No caption bar and no sizing border; the system menu and minimize stay
  // reachable from the task bar.
  // The second press of a double-click arrives as WM_LBUTTONDBLCLK, which is
  // no click: a double-click runs a command once.
  CreateForm({L"TMainAutoUpdate", IDI_APP, CS_DBLCLKS}, WS_EX_APPWINDOW, kCaption,
             WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, 0, 0, ui::kFormWidth,
             ui::kFormHeight, nullptr);
  BuildControls();

  // Centred on the screen at the window's own dpi.
  HMONITOR monitor = ::MonitorFromWindow(hwnd(), MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(monitor, &info);
  int width = ui::Scale(ui::kFormWidth, dpi_), height = ui::Scale(ui::kFormHeight, dpi_);
  const RECT& screen = info.rcMonitor;
  ::SetWindowPos(hwnd(), nullptr, screen.left + (screen.right - screen.left - width) / 2,
                 screen.top + (screen.bottom - screen.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);

  ReadIniFileOnStartup();
}

TMainAutoUpdate::~TMainAutoUpdate() {
  // Boxes shown after this (the error box of the entry) must not name a
  // destroyed owner.
  if (ui::DialogOwner() == hwnd()) ui::SetDialogOwner(nullptr);
  DestroyForm();
}

void TMainAutoUpdate::Show() {
  ::ShowWindow(hwnd(), SW_SHOWNORMAL);
  ::UpdateWindow(hwnd());
  ui::SetDialogOwner(hwnd());
}

void TMainAutoUpdate::BuildControls() {
  dpi_ = ui::DpiOf(hwnd());
  pictures_.reserve(std::size(ui::kPictures));
  for (const ui::PictureDesign& design : ui::kPictures) {
    Handler click = design.id == ui::PictureId::Image2 ? &TMainAutoUpdate::Image2Click : nullptr;
    HCURSOR cursor = ::LoadCursorW(nullptr, design.handCursor ? IDC_HAND : IDC_ARROW);
    pictures_.push_back({design, ui::Picture(design.resource), RECT{}, click, cursor});
  }
  for (size_t i = 0; i < bars_.size(); ++i) bars_[i].Create(hwnd(), ui::kBars[i], dpi_);
  for (size_t i = 0; i < labels_.size(); ++i) labels_[i].Create(hwnd(), ui::kLabels[i], dpi_);
  Layout(dpi_);
}

void TMainAutoUpdate::Layout(int dpi) {
  dpi_ = dpi;
  for (PictureControl& p : pictures_) p.rect = ui::ScaleRect(p.design.rect, dpi);
  for (ui::ProgressBar& bar : bars_) bar.Rescale(dpi);
  for (ui::StaticText& text : labels_) text.Rescale(dpi);
  RenderPictures();
  ::InvalidateRect(hwnd(), nullptr, TRUE);
}

// The pictures never change look, so they are drawn once per size into one
// bitmap; painting is then a single copy, and transparent labels take their
// background from the same bitmap.
void TMainAutoUpdate::RenderPictures() {
  int width = ui::Scale(ui::kFormWidth, dpi_), height = ui::Scale(ui::kFormHeight, dpi_);
  HDC screen = ::GetDC(nullptr);
  rendered_.reset(::CreateCompatibleBitmap(screen, width, height));
  HDC dc = ::CreateCompatibleDC(screen);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(dc, rendered_.get());
  {
    Gdiplus::Graphics graphics(dc);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
    graphics.Clear(Gdiplus::Color(255, GetRValue(::GetSysColor(COLOR_BTNFACE)),
                                  GetGValue(::GetSysColor(COLOR_BTNFACE)),
                                  GetBValue(::GetSysColor(COLOR_BTNFACE))));
    for (const PictureControl& p : pictures_) p.image.Draw(graphics, p.rect);
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  seeThrough_.reset(::CreatePatternBrush(static_cast<HBITMAP>(rendered_.get())));
}

void TMainAutoUpdate::Paint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(hwnd(), &ps);
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, rendered_.get());
  const RECT& r = ps.rcPaint;
  ::BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  ::EndPaint(hwnd(), &ps);
}

TMainAutoUpdate::PictureControl* TMainAutoUpdate::PictureAt(POINT client) {
  // Only the pictures on the panel take the mouse; the topmost one wins.
  for (auto it = pictures_.rbegin(); it != pictures_.rend(); ++it) {
    ui::PictureId id = it->design.id;
    if (id == ui::PictureId::Image1 || id == ui::PictureId::Image3) continue;
    if (::PtInRect(&it->rect, client)) return &*it;
  }
  return nullptr;
}

TMainAutoUpdate::PictureControl& TMainAutoUpdate::picture(ui::PictureId id) {
  for (PictureControl& p : pictures_)
    if (p.design.id == id) return p;
  throw std::logic_error("unknown picture");
}

ui::StaticText& TMainAutoUpdate::label(ui::LabelId id) { return labels_[static_cast<size_t>(id)]; }

void TMainAutoUpdate::StartDrag() {
  ::ReleaseCapture();
  ::SendMessageW(hwnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void TMainAutoUpdate::OnLeftButtonDown(POINT p) {
  if (PictureControl* hit = PictureAt(p)) {
    pressed_ = hit;
    ::SetCapture(hwnd());
    return;
  }
  StartDrag();
}

void TMainAutoUpdate::OnMouseMove(POINT p, WPARAM keys) {
  if (pressed_ || !(keys & MK_LBUTTON)) return;
  if (!PictureAt(p)) StartDrag();
}

void TMainAutoUpdate::OnLeftButtonUp(POINT p) {
  PictureControl* pressed = std::exchange(pressed_, nullptr);
  ::ReleaseCapture();
  // A click is a press and a release on the same picture.
  if (pressed && pressed == PictureAt(p) && pressed->onClick) (this->*(pressed->onClick))();
}

bool TMainAutoUpdate::OnSetCursor() {
  POINT p;
  ::GetCursorPos(&p);
  ::ScreenToClient(hwnd(), &p);
  PictureControl* hit = PictureAt(p);
  ::SetCursor(hit ? hit->cursor : ::LoadCursorW(nullptr, IDC_ARROW));
  return true;
}

LRESULT TMainAutoUpdate::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_CTLCOLORSTATIC:
      for (ui::StaticText& text : labels_)
        if (text.hwnd() == reinterpret_cast<HWND>(lParam))
          return reinterpret_cast<LRESULT>(
              text.ColorFor(reinterpret_cast<HDC>(wParam), static_cast<HBRUSH>(seeThrough_.get())));
      break;
    case WM_LBUTTONDOWN:
      OnLeftButtonDown(point);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (!PictureAt(point)) StartDrag();
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(point, wParam);
      return 0;
    case WM_LBUTTONUP:
      OnLeftButtonUp(point);
      return 0;
    case WM_CAPTURECHANGED:
      pressed_ = nullptr;
      return 0;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wParam) == hwnd() && LOWORD(lParam) == HTCLIENT && OnSetCursor())
        return TRUE;
      break;
    case WM_CLOSE:
      FormCloseQuery();  // Yes ends the process; anything else keeps the window
      return 0;
  }
  return Form::HandleMessage(message, wParam, lParam);
}
