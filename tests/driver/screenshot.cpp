#include "screenshot.h"

#include <objidl.h>
// objidl.h must come first: WIN32_LEAN_AND_MEAN leaves out what gdiplus.h needs.
#include <gdiplus.h>

#include <vector>

#include "device_contexts.h"
#include "win/handles.h"

namespace uidriver {
namespace {

// Puts the DC's previous object back, so the bitmap can be freed after.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  ~Selection() { ::SelectObject(dc_, previous_); }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

class GdiplusSession {
 public:
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
  }
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  ~GdiplusSession() {
    if (ok_) Gdiplus::GdiplusShutdown(token_);
  }
  bool ok() const { return ok_; }

 private:
  ULONG_PTR token_ = 0;
  bool ok_ = false;
};

bool PngEncoder(CLSID* clsid) {
  UINT count = 0;
  UINT bytes = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
  std::vector<unsigned char> buffer(bytes);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (std::wstring(encoders[i].MimeType) == L"image/png") {
      *clsid = encoders[i].Clsid;
      return true;
    }
  }
  return false;
}

// The window's screen pixels as a bitmap; null when the window is gone or empty.
win::GdiObject CaptureScreenArea(HWND window) {
  RECT rect{};
  if (!::GetWindowRect(window, &rect)) return {};
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return {};
  ScreenDc screen(::GetDC(nullptr));
  MemoryDc memory(::CreateCompatibleDC(screen.get()));
  if (!screen || !memory) return {};
  win::GdiObject bitmap(::CreateCompatibleBitmap(screen.get(), width, height));
  if (!bitmap) return {};
  Selection selected(memory.get(), bitmap.get());
  if (!::BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top,
                SRCCOPY | CAPTUREBLT)) {
    return {};
  }
  return bitmap;
}

}  // namespace

bool SaveWindowPng(HWND window, const std::wstring& pngPath) {
  win::GdiObject bitmap = CaptureScreenArea(window);
  if (!bitmap) return false;
  GdiplusSession gdiplus;
  CLSID png{};
  if (!gdiplus.ok() || !PngEncoder(&png)) return false;
  Gdiplus::Bitmap image(static_cast<HBITMAP>(bitmap.get()), nullptr);
  return image.GetLastStatus() == Gdiplus::Ok &&
         image.Save(pngPath.c_str(), &png, nullptr) == Gdiplus::Ok;
}

COLORREF ScreenPixel(POINT screen) {
  ScreenDc dc(::GetDC(nullptr));
  return dc ? ::GetPixel(dc.get(), screen.x, screen.y) : CLR_INVALID;
}

}  // namespace uidriver
