// What the configuration dialog decides without touching a window: which
// radio button a value of the game's settings selects, which value a
// selection writes, and which screenshot folder is kept. No Win32 here.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/user_config_design.h"

namespace ui {

enum class RadioGroup { kSize, kFps, kWindow };

// The group a radio button belongs to and its mode number within it:
// size 1 ManHinhNho .. 4 ManHinhRatLon, fps 1 FPS60 .. 4 FPS18, window
// 1 CuaSo, 2 ToanManHinh. Nothing for any other control.
std::optional<int> ModeOf(RadioGroup group, ConfigControlId control);
std::optional<RadioGroup> GroupOf(ConfigControlId control);

// The radio button a value read from the file selects; nothing for a value
// that is none of the choices (codes compare exactly, case included).
std::optional<ConfigControlId> SizeRadioFor(const std::wstring& uiMode);
std::optional<ConfigControlId> FpsRadioFor(int paintFps);
std::optional<ConfigControlId> WindowRadioFor(int fullScreen);
inline bool PictureModeTicked(int autoCamera) { return autoCamera == 0; }

// The value a mode number writes; a number outside the group writes the
// value of mode 1.
std::wstring UiModeOf(int sizeMode);
int PaintFpsOf(int fpsMode);
int FullScreenOf(int windowMode);

// Blanks and control characters (line breaks included) off both ends.
std::wstring TrimControls(const std::wstring& text);

// The screenshot folder to save for the text shown: the trimmed text when
// it is not empty and the text names an existing directory, else empty.
std::wstring CheckedCapPath(const std::wstring& shown,
                            const std::function<bool(const std::wstring&)>& isDirectory);

}  // namespace ui
