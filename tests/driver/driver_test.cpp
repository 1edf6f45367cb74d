// The driver against dialog_fixture.exe: every ability, seen through the exit
// code the fixture chooses for what was done to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui_driver.h"

namespace uidriver {
namespace {

// Generous: under Wine a process start can take seconds.
constexpr DWORD kAppearMs = 60000;
constexpr DWORD kExitMs = 30000;
constexpr wchar_t kFixtureName[] = L"dialog_fixture.exe";

std::wstring FixturePath() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path.substr(0, path.find_last_of(L"\\/") + 1) + kFixtureName;
}

// Ends the fixture even when an assertion leaves the test early.
struct Fixture {
  explicit Fixture(const std::wstring& arguments) : process(Start(FixturePath(), arguments)) {}
  ~Fixture() { process.Kill(); }
  Process process;
};

struct DialogCase {
  const char* name;
  const wchar_t* arguments;
  const wchar_t* text;  // what DialogText should read
  size_t buttonCount;
  Button answer;
  bool answerExists;
  DWORD exitCode;  // the id the fixture's dialog call returned
  // The fixture's message boxes show no icon.
  bool NoIcon() const { return std::wstring(arguments).rfind(L"msgbox", 0) == 0; }
};

class DialogTest : public testing::TestWithParam<DialogCase> {};

TEST_P(DialogTest, ReadsAndAnswers) {
  const DialogCase& c = GetParam();
  Fixture fixture(c.arguments);
  const auto dialog = WaitForDialog(fixture.process.Pid(), kAppearMs);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(DialogText(dialog->hwnd), c.text);
  EXPECT_EQ(DialogButtons(dialog->hwnd).size(), c.buttonCount);
  EXPECT_EQ(IconOf(dialog->hwnd) == DialogIcon::kNone, c.NoIcon());
  ASSERT_EQ(AnswerDialog(dialog->hwnd, c.answer), c.answerExists);
  if (!c.answerExists) {
    ASSERT_TRUE(AnswerDialog(dialog->hwnd, Button::kOk));
  }
  EXPECT_EQ(fixture.process.WaitExit(kExitMs), c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogTest,
    testing::Values(DialogCase{"MessageBoxYes", L"msgbox yesno \"C\u1eadp nh\u1eadt?\"",
                               L"C\u1eadp nh\u1eadt?", 2, Button::kYes, true, IDYES},
                    DialogCase{"MessageBoxNo", L"msgbox yesnocancel \"Two\nlines\"", L"Two\nlines",
                               3, Button::kNo, true, IDNO},
                    DialogCase{"MessageBoxCancel", L"msgbox okcancel Sure", L"Sure", 2,
                               Button::kCancel, true, IDCANCEL},
                    DialogCase{"MessageBoxNoSuchButton", L"msgbox ok Done", L"Done", 1,
                               Button::kYes, false, IDOK},
                    DialogCase{"TaskDialogYes", L"task yesno Content", L"Content", 2, Button::kYes,
                               true, IDYES},
                    DialogCase{"TaskDialogWithInstruction", L"task yesnocancel Content Heading",
                               L"Heading\nContent", 3, Button::kCancel, true, IDCANCEL},
                    DialogCase{"TaskDialogNoSuchButton", L"task ok Content", L"Content", 1,
                               Button::kNo, false, IDOK}),
    [](const testing::TestParamInfo<DialogCase>& info) { return info.param.name; });

// Client points of the fixture window (see dialog_fixture.cpp for its layout).
struct ClickCase {
  const char* name;
  POINT at;
  bool right;
  DWORD exitCode;
};

class ClickTest : public testing::TestWithParam<ClickCase> {};

TEST_P(ClickTest, ReachesWhatIsUnderThePoint) {
  const ClickCase& c = GetParam();
  Fixture fixture(L"window");
  const auto window = WaitForCaption(fixture.process.Pid(), L"Driver Fixture", kAppearMs);
  ASSERT_TRUE(window);
  (c.right ? RightClickAt : ClickAt)(window->hwnd, c.at.x, c.at.y);
  EXPECT_EQ(fixture.process.WaitExit(kExitMs), c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(Clicks, ClickTest,
                         testing::Values(ClickCase{"Button", {70, 35}, false, 101},
                                         ClickCase{"ThroughLabel", {40, 80}, false, 201},
                                         ClickCase{"Client", {300, 200}, false, 201},
                                         ClickCase{"RightClient", {300, 200}, true, 202}),
                         [](const testing::TestParamInfo<ClickCase>& info) {
                           return info.param.name;
                         });

TEST(WindowTest, ListsFindsReadsAndPhotographs) {
  Fixture fixture(L"window");
  const DWORD pid = fixture.process.Pid();
  const auto window = WaitForCaption(pid, L"Driver Fixture", kAppearMs);
  ASSERT_TRUE(window);
  EXPECT_EQ(MainWindow(pid)->hwnd, window->hwnd);
  EXPECT_FALSE(OpenDialog(pid));

  ASSERT_EQ(window->children.size(), 3u);
  EXPECT_EQ(window->children[0].className, L"Button");
  EXPECT_EQ(window->children[0].id, 101);
  EXPECT_EQ(window->children[0].rect.left, 20);
  EXPECT_EQ(window->children[0].rect.top, 20);
  EXPECT_EQ(ControlText(FindChild(window->hwnd, 102)), L"Label \u00e9\u4e2d");
  EXPECT_EQ(ControlText(FindChild(window->hwnd, L"edit")), L"edit text");
  EXPECT_EQ(FindChild(window->hwnd, L"Button", 1), nullptr);

  const struct {
    std::wstring name;
    bool found;
  } lookups[] = {{kFixtureName, true},
                 {L"DIALOG_FIXTURE.EXE", true},
                 {FixturePath(), true},
                 {L"C:\\nowhere\\dialog_fixture.exe", false},
                 {L"dialog_fixture", false}};
  for (const auto& lookup : lookups) {
    const std::vector<DWORD> pids = FindProcesses(lookup.name);
    EXPECT_EQ(std::find(pids.begin(), pids.end(), pid) != pids.end(), lookup.found) << lookup.name;
  }
  EXPECT_EQ(ProcessesOf(std::to_wstring(pid)), std::vector<DWORD>{pid});

  wchar_t folder[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, folder);
  const std::wstring png = std::wstring(folder) + L"uidriver_test_shot.png";
  ASSERT_TRUE(SaveWindowPng(window->hwnd, png));
  char magic[8] = {};
  std::ifstream(std::filesystem::path(png), std::ios::binary).read(magic, sizeof magic);
  EXPECT_EQ(std::string(magic, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  ::DeleteFileW(png.c_str());
}

TEST(ProcessTest, KillAllEndsEveryInstance) {
  Fixture first(L"window");
  Fixture second(L"window");
  ASSERT_TRUE(first.process.IsRunning());
  KillAll(kFixtureName);
  EXPECT_TRUE(first.process.WaitExit(0));
  EXPECT_TRUE(second.process.WaitExit(0));
  EXPECT_FALSE(second.process.IsRunning());
}

TEST(ProcessTest, WaitUntilTriesTillTheDeadline) {
  int calls = 0;
  EXPECT_TRUE(WaitUntil([&] { return ++calls == 3; }, 5000, 1));
  EXPECT_FALSE(WaitUntil([] { return false; }, 20, 5));
}

}  // namespace
}  // namespace uidriver
