// How much room a text takes when a control draws it. UI thread only.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

// The size of `text` drawn with `font` in `window`'s device context: broken
// into lines at word ends no wider than `wrapWidth`, or one line per line
// break when `wrapWidth` is 0. An empty text is one empty line high.
SIZE TextExtent(HWND window, HFONT font, const std::wstring& text, int wrapWidth = 0);

// The same for a push button's caption, centred and wrapped at `wrapWidth`.
// Some systems' buttons (Wine's) break the caption into lines once to centre
// it and again, within the width of its widest line, to draw it, where one
// more line can break off below: the height is what the caption then needs
// to show whole in the middle of its room.
SIZE ButtonCaptionExtent(HWND button, HFONT font, const std::wstring& caption, int wrapWidth);

}  // namespace ui
