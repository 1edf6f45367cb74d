/*
 * Translates between values of the game's settings, radio buttons and mode numbers through one
 * constant table. Loading goes from a value to a button, a click from a button to its mode, and
 * saving from a mode back to a value. A value or control that is not in the table gives nothing,
 * while an unknown mode falls back to mode 1.
 */
#include "ui/user_config_rules.h"

namespace ui {
namespace {

struct Choice {
  ConfigControlId radio;
  RadioGroup group;
  int mode;
  int number;           // PaintFps or FullScreen
  const wchar_t* code;  // UiMode
};

// Modes are unique within a group, and each group needs its mode 1 row, because ChoiceOf
// dereferences that row when no mode matches.
constexpr Choice kChoices[] = {
    {ConfigControlId::ManHinhNho, RadioGroup::kSize, 1, 0, L"a"},
    {ConfigControlId::ManHinhVua, RadioGroup::kSize, 2, 0, L"b"},
    {ConfigControlId::ManHinhLon, RadioGroup::kSize, 3, 0, L"c"},
    {ConfigControlId::ManHinhRatLon, RadioGroup::kSize, 4, 0, L"d"},
    {ConfigControlId::FPS60, RadioGroup::kFps, 1, 60, nullptr},
    {ConfigControlId::FPS120, RadioGroup::kFps, 2, 120, nullptr},
    {ConfigControlId::FPS144, RadioGroup::kFps, 3, 144, nullptr},
    {ConfigControlId::FPS18, RadioGroup::kFps, 4, 18, nullptr},
    {ConfigControlId::CuaSo, RadioGroup::kWindow, 1, 0, nullptr},
    {ConfigControlId::ToanManHinh, RadioGroup::kWindow, 2, 1, nullptr},
};

// For kFps and mode 7 no row matches, so the FPS60 row kept in `first` is returned and PaintFpsOf
// gives 60.
const Choice& ChoiceOf(RadioGroup group, int mode) {
  const Choice* first = nullptr;
  for (const Choice& c : kChoices) {
    if (c.group != group) continue;
    if (c.mode == mode) return c;
    if (c.mode == 1) first = &c;
  }
  return *first;
}

// Unfit for kSize, whose rows all hold number 0: a 0 would pick ManHinhNho whatever the code.
std::optional<ConfigControlId> RadioFor(RadioGroup group, int number) {
  for (const Choice& c : kChoices)
    if (c.group == group && c.number == number) return c.radio;
  return std::nullopt;
}

}  // namespace

std::optional<RadioGroup> GroupOf(ConfigControlId control) {
  for (const Choice& c : kChoices)
    if (c.radio == control) return c.group;
  return std::nullopt;
}

std::optional<int> ModeOf(RadioGroup group, ConfigControlId control) {
  for (const Choice& c : kChoices)
    if (c.group == group && c.radio == control) return c.mode;
  return std::nullopt;
}

// The group test must stay in front: rows of the other groups have a null code, which a wstring
// cannot be compared with.
std::optional<ConfigControlId> SizeRadioFor(const std::wstring& uiMode) {
  for (const Choice& c : kChoices)
    if (c.group == RadioGroup::kSize && uiMode == c.code) return c.radio;
  return std::nullopt;
}

std::optional<ConfigControlId> FpsRadioFor(int paintFps) {
  return RadioFor(RadioGroup::kFps, paintFps);
}

std::optional<ConfigControlId> WindowRadioFor(int fullScreen) {
  return RadioFor(RadioGroup::kWindow, fullScreen);
}

std::wstring UiModeOf(int sizeMode) { return ChoiceOf(RadioGroup::kSize, sizeMode).code; }
int PaintFpsOf(int fpsMode) { return ChoiceOf(RadioGroup::kFps, fpsMode).number; }
int FullScreenOf(int windowMode) { return ChoiceOf(RadioGroup::kWindow, windowMode).number; }

// Text of blanks alone ends with begin == end and gives an empty string. A no-break space (U+00A0)
// lies above L' ' and is kept.
std::wstring TrimControls(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] <= L' ') ++begin;
  while (end > begin && text[end - 1] <= L' ') --end;
  return text.substr(begin, end - begin);
}

std::wstring CheckedCapPath(const std::wstring& shown,
                            const std::function<bool(const std::wstring&)>& isDirectory) {
  std::wstring trimmed = TrimControls(shown);
  // Blank text is settled first, so isDirectory is not called for it.
  if (trimmed.empty() || !isDirectory(shown)) return L"";
  return trimmed;
}

}  // namespace ui
