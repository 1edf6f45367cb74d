// What the user sees of a window, saved as a PNG file.
#pragma once

#include <windows.h>

#include <string>

namespace uidriver {

// Copies the window's screen area (frame included, and whatever covers it) from
// the screen, which works under Xvfb where PrintWindow may draw nothing.
bool SaveWindowPng(HWND window, const std::wstring& pngPath);

// The colour of one pixel of the screen (physical pixels).
COLORREF ScreenPixel(POINT screen);

}  // namespace uidriver
