// A PNG picture from the exe's resources, kept decoded for drawing.
#pragma once

#include <windows.h>

#include <memory>

namespace Gdiplus {
class Bitmap;
class Graphics;
}  // namespace Gdiplus

namespace ui {

class Picture {
 public:
  // Loads the RCDATA resource `id`; an unloadable picture draws nothing.
  explicit Picture(int resourceId);
  ~Picture();
  Picture(Picture&&) noexcept;
  Picture& operator=(Picture&&) noexcept;

  // Stretched to `target`, blended by its alpha channel.
  void Draw(Gdiplus::Graphics& graphics, const RECT& target) const;

 private:
  std::unique_ptr<Gdiplus::Bitmap> bitmap_;
};

}  // namespace ui
