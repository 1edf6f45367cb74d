#include "dialog_icon.h"

#include <cstdint>
#include <vector>

#include "device_contexts.h"
#include "text_compare.h"
#include "win/handles.h"
#include "windows_of.h"

namespace uidriver {
namespace {

// A 32-bit top-down surface of width x height, its pixels readable directly.
class Surface {
 public:
  Surface(int width, int height) : width_(width), height_(height) {
    ScreenDc screen(::GetDC(nullptr));
    dc_.reset(::CreateCompatibleDC(screen.get()));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_.reset(::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    bits_ = static_cast<uint32_t*>(bits);
    previous_ = ::SelectObject(dc_.get(), bitmap_.get());
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface() { ::SelectObject(dc_.get(), previous_); }

  bool ok() const { return bits_ != nullptr; }
  HDC dc() const { return dc_.get(); }
  std::vector<uint32_t> Pixels() const {
    ::GdiFlush();
    std::vector<uint32_t> pixels(bits_, bits_ + static_cast<size_t>(width_) * height_);
    for (uint32_t& p : pixels) p &= 0xFFFFFF;  // the screen has no alpha to compare
    return pixels;
  }

 private:
  int width_, height_;
  MemoryDc dc_;
  win::GdiObject bitmap_;
  uint32_t* bits_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

HWND IconStatic(HWND dialog) {
  for (const ChildInfo& child : Describe(dialog).children) {
    if (child.visible && SameText(child.className, L"Static") &&
        (::GetWindowLongPtrW(child.hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
      return child.hwnd;
  }
  return nullptr;
}

// The system icon drawn in screen rectangle r, if any.
DialogIcon IconIn(const RECT& r);

}  // namespace

DialogIcon IconOf(HWND dialog) {
  HWND icon = IconStatic(dialog);
  RECT r{};
  DWORD_PTR shownIcon = 0;
  if (icon) ::SendMessageTimeoutW(icon, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &shownIcon);
  // A message box keeps its icon Static even when it shows no icon.
  if (!shownIcon || !::GetWindowRect(icon, &r) || r.right <= r.left || r.bottom <= r.top)
    return DialogIcon::kNone;
  // A dialog just shown may not have painted yet: have it paint now, and
  // give a slow one a few more chances.
  DialogIcon kind = DialogIcon::kOther;
  for (int attempt = 0; attempt < 10 && kind == DialogIcon::kOther; ++attempt) {
    if (attempt > 0) ::Sleep(200);
    ::RedrawWindow(dialog, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    kind = IconIn(r);
  }
  return kind;
}

namespace {

DialogIcon IconIn(const RECT& r) {
  const int width = r.right - r.left, height = r.bottom - r.top;

  Surface shown(width, height);
  if (!shown.ok()) return DialogIcon::kOther;
  {
    ScreenDc screen(::GetDC(nullptr));
    ::BitBlt(shown.dc(), 0, 0, width, height, screen.get(), r.left, r.top, SRCCOPY);
  }
  const std::vector<uint32_t> pixels = shown.Pixels();
  if (pixels.empty()) return DialogIcon::kOther;

  // The icon's corner is see-through: what shows there is the background
  // every candidate is drawn over.
  const uint32_t background = pixels[0];
  struct Candidate {
    const wchar_t* id;
    DialogIcon kind;
  } candidates[] = {{IDI_INFORMATION, DialogIcon::kInformation},
                    {IDI_WARNING, DialogIcon::kWarning},
                    {IDI_ERROR, DialogIcon::kError},
                    {IDI_QUESTION, DialogIcon::kQuestion}};
  for (const Candidate& c : candidates) {
    Surface drawn(width, height);
    if (!drawn.ok()) continue;
    win::GdiObject brush(::CreateSolidBrush(
        RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF)));
    RECT all{0, 0, width, height};
    ::FillRect(drawn.dc(), &all, static_cast<HBRUSH>(brush.get()));
    HICON image =
        static_cast<HICON>(::LoadImageW(nullptr, c.id, IMAGE_ICON, width, height, LR_SHARED));
    if (!image) continue;
    ::DrawIconEx(drawn.dc(), 0, 0, image, width, height, 0, nullptr, DI_NORMAL);
    if (drawn.Pixels() == pixels) return c.kind;
  }
  return DialogIcon::kOther;
}

}  // namespace
}  // namespace uidriver
