#include "ui/picture.h"

#include <shlwapi.h>
#include "ui/gdiplus_headers.h"

namespace ui {

Picture::Picture(int resourceId) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10));
  if (!found) return;
  HGLOBAL loaded = ::LoadResource(module, found);
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  if (!bytes) return;
  IStream* stream =
      ::SHCreateMemStream(static_cast<const BYTE*>(bytes), ::SizeofResource(module, found));
  if (!stream) return;
  // GDI+ decodes lazily from the stream; a private copy lets the stream go now.
  Gdiplus::Bitmap decoded(stream);
  if (decoded.GetLastStatus() == Gdiplus::Ok) {
    bitmap_.reset(
        decoded.Clone(0, 0, decoded.GetWidth(), decoded.GetHeight(), PixelFormat32bppPARGB));
  }
  stream->Release();
}

Picture::~Picture() = default;
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;

void Picture::Draw(Gdiplus::Graphics& graphics, const RECT& target) const {
  if (!bitmap_) return;
  Gdiplus::ImageAttributes attributes;
  // Clamp the edges so stretching does not blend in a border from outside.
  attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
  graphics.DrawImage(bitmap_.get(),
                     Gdiplus::Rect(target.left, target.top, target.right - target.left,
                                   target.bottom - target.top),
                     0, 0, bitmap_->GetWidth(), bitmap_->GetHeight(), Gdiplus::UnitPixel,
                     &attributes);
}

}  // namespace ui
