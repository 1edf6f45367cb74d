// The configuration dialog's decisions: which values select nothing, what an
// unselected group writes, and which screenshot folder is kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/user_config_rules.h"

namespace {

using ui::ConfigControlId;

TEST(UserConfigRules, OnlyTheExactChoicesSelectARadioButton) {
  for (const wchar_t* code : {L"A", L"a ", L" a", L"", L"aa", L"e"})
    EXPECT_FALSE(ui::SizeRadioFor(code).has_value()) << code;
  for (int fps : {30, 0, -60, 59, 145}) EXPECT_FALSE(ui::FpsRadioFor(fps).has_value()) << fps;
  for (int full : {2, -1}) EXPECT_FALSE(ui::WindowRadioFor(full).has_value()) << full;
  for (int camera : {1, 2, -1}) EXPECT_FALSE(ui::PictureModeTicked(camera)) << camera;
  EXPECT_TRUE(ui::PictureModeTicked(0));
  // The click handlers take only their own group's buttons.
  EXPECT_FALSE(ui::ModeOf(ui::RadioGroup::kSize, ConfigControlId::FPS60).has_value());
  EXPECT_FALSE(ui::ModeOf(ui::RadioGroup::kWindow, ConfigControlId::Form).has_value());
}

TEST(UserConfigRules, TheScreenshotFolderIsKeptOnlyWhenItIsADirectory) {
  std::vector<std::wstring> asked;
  auto directories = [&](const std::wstring& path) {
    asked.push_back(path);
    return path == L"C:\\shots" || path == L"D:\\pics\r\n";
  };
  struct Case {
    std::wstring shown;
    std::wstring kept;
  } cases[] = {
      {L"C:\\shots", L"C:\\shots"},
      {L"D:\\pics\r\n", L"D:\\pics"},
      {L"Đường dẫn lưu ảnh chụp màn hình (không chọn sẽ tự động lưu ở Desktop)", L""},
      {L"C:\\gone", L""},
      {L" \t\r\n", L""},
      {L"", L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui::CheckedCapPath(c.shown, directories), c.kept) << c.shown;
  // Blank text is never looked up on disk.
  EXPECT_EQ(asked.size(), 4u);
  EXPECT_EQ(ui::TrimControls(L"\x01\t x y \x1f"), L"x y");
}

}  // namespace
