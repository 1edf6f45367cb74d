// uidriver: the driver library from a shell, for people poking at a running program.
#include <windows.h>

#include <cwchar>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console_out.h"
#include "ui_driver.h"

namespace {

using uidriver::Err;
using uidriver::Out;
using Args = std::vector<std::wstring>;  // after the command name

constexpr int kDone = 0;
constexpr int kNotFound = 1;
constexpr int kUsage = 2;

constexpr wchar_t kUsageText[] =
    L"usage: uidriver <command> <pid|image-name|image-path> ...\n"
    L"  list        <target>                     windows and their controls\n"
    L"  answer      <target> yes|no|ok|cancel    click that button of the open dialog\n"
    L"  text        <target> <control-id>        text of a control (decimal or 0x hex)\n"
    L"  click       <target> <x> <y>             click a client point of the main window\n"
    L"  shot        <target> <file.png>          screenshot of the main window\n"
    L"  wait-dialog <target> <timeout-ms>        print a dialog's text once one is open\n"
    L"exit code: 0 done, 1 nothing found, 2 bad arguments\n";

// Keeps one control per line in the listing.
std::wstring Quoted(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    switch (c) {
      case L'\n':
        out += L"\\n";
        break;
      case L'\r':
        out += L"\\r";
        break;
      case L'"':
        out += L"\\\"";
        break;
      default:
        out += c;
    }
  }
  return out + L"\"";
}

std::wstring Line(HWND hwnd, const std::wstring& className, const std::wstring& text, const RECT& r,
                  bool visible) {
  std::wostringstream line;
  line << L"0x" << std::hex << reinterpret_cast<UINT_PTR>(hwnd) << std::dec << L" class="
       << Quoted(className) << L" text=" << Quoted(text) << L" rect=(" << r.left << L',' << r.top
       << L")-(" << r.right << L',' << r.bottom << L')' << (visible ? L"" : L" hidden");
  return line.str();
}

bool ParseInt(const std::wstring& s, long* value) {
  wchar_t* end = nullptr;
  *value = std::wcstol(s.c_str(), &end, 0);
  return !s.empty() && *end == L'\0';
}

int List(const Args& args) {
  int shown = 0;
  for (DWORD pid : uidriver::ProcessesOf(args[0])) {
    Out(L"process " + std::to_wstring(pid) + L"\n");
    for (const uidriver::WindowInfo& w : uidriver::TopLevelWindows(pid)) {
      Out(L"  window " + Line(w.hwnd, w.className, w.text, w.rect, w.visible) + L"\n");
      for (const uidriver::ChildInfo& c : w.children) {
        Out(L"    child id=" + std::to_wstring(c.id) + L" " +
            Line(c.hwnd, c.className, c.text, c.rect, c.visible) + L"\n");
      }
    }
    ++shown;
  }
  return shown > 0 ? kDone : kNotFound;
}

int Answer(const Args& args) {
  static const std::map<std::wstring, uidriver::Button> kButtons = {
      {L"yes", uidriver::Button::kYes},
      {L"no", uidriver::Button::kNo},
      {L"ok", uidriver::Button::kOk},
      {L"cancel", uidriver::Button::kCancel}};
  const auto button = kButtons.find(args[1]);
  if (button == kButtons.end()) return kUsage;
  for (DWORD pid : uidriver::ProcessesOf(args[0])) {
    const auto dialog = uidriver::OpenDialog(pid);
    if (dialog && uidriver::AnswerDialog(dialog->hwnd, button->second)) return kDone;
  }
  Err(L"no open dialog with that button\n");
  return kNotFound;
}

int Text(const Args& args) {
  long id = 0;
  if (!ParseInt(args[1], &id)) return kUsage;
  for (DWORD pid : uidriver::ProcessesOf(args[0])) {
    for (const uidriver::WindowInfo& w : uidriver::TopLevelWindows(pid)) {
      if (HWND control = uidriver::FindChild(w.hwnd, static_cast<int>(id))) {
        Out(uidriver::ControlText(control) + L"\n");
        return kDone;
      }
    }
  }
  Err(L"no control with that id\n");
  return kNotFound;
}

// The main window, or else whatever visible window the process shows (a lone dialog).
std::optional<uidriver::WindowInfo> ShownWindow(const std::wstring& target) {
  for (DWORD pid : uidriver::ProcessesOf(target)) {
    if (auto main = uidriver::MainWindow(pid)) return main;
    if (auto dialog = uidriver::OpenDialog(pid)) return dialog;
  }
  return std::nullopt;
}

int Click(const Args& args) {
  long x = 0;
  long y = 0;
  if (!ParseInt(args[1], &x) || !ParseInt(args[2], &y)) return kUsage;
  const auto window = ShownWindow(args[0]);
  if (!window) {
    Err(L"no visible window\n");
    return kNotFound;
  }
  uidriver::ClickAt(window->hwnd, static_cast<int>(x), static_cast<int>(y));
  return kDone;
}

int Shot(const Args& args) {
  const auto window = ShownWindow(args[0]);
  if (!window || !uidriver::SaveWindowPng(window->hwnd, args[1])) {
    Err(L"no visible window, or the PNG could not be written\n");
    return kNotFound;
  }
  return kDone;
}

int WaitDialog(const Args& args) {
  long timeoutMs = 0;
  if (!ParseInt(args[1], &timeoutMs) || timeoutMs < 0) return kUsage;
  std::optional<uidriver::WindowInfo> dialog;
  // The target may not be running yet, so its processes are looked up on every poll.
  const bool seen = uidriver::WaitUntil(
      [&] {
        for (DWORD pid : uidriver::ProcessesOf(args[0])) {
          if ((dialog = uidriver::OpenDialog(pid))) return true;
        }
        return false;
      },
      static_cast<DWORD>(timeoutMs), 100);
  if (!seen) {
    Err(L"no dialog appeared\n");
    return kNotFound;
  }
  Out(uidriver::DialogText(dialog->hwnd) + L"\n");
  return kDone;
}

struct Command {
  size_t argCount;
  int (*run)(const Args&);
};

const std::map<std::wstring, Command>& Commands() {
  static const std::map<std::wstring, Command> kCommands = {
      {L"list", {1, List}},   {L"answer", {2, Answer}}, {L"text", {2, Text}},
      {L"click", {3, Click}}, {L"shot", {2, Shot}},     {L"wait-dialog", {2, WaitDialog}}};
  return kCommands;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const Args words(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto command = words.empty() ? Commands().end() : Commands().find(words[0]);
  if (command == Commands().end() || words.size() - 1 != command->second.argCount) {
    Err(kUsageText);
    return kUsage;
  }
  const int result = command->second.run(Args(words.begin() + 1, words.end()));
  if (result == kUsage) Err(kUsageText);
  return result;
}
