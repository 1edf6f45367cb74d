// A stand-in target for the driver's own tests. Each mode shows one kind of UI
// and exits with a code that tells what the driver did to it:
//   msgbox <ok|okcancel|yesno|yesnocancel> <text>      exit = MessageBoxW result
//   task   <ok|okcancel|yesno|yesnocancel> <text> [instruction]
//                                                       exit = TaskDialogIndirect button
//   window                                              exit = kClicked* below
#include <windows.h>
// commctrl.h needs windows.h first.
#include <commctrl.h>

#include <cstdlib>
#include <map>
#include <string>

#include "win/handles.h"

namespace {

constexpr wchar_t kCaption[] = L"Driver Fixture";
constexpr int kButtonId = 101;
constexpr int kLabelId = 102;
constexpr int kEditId = 103;
constexpr int kClickedButton = 101;
constexpr int kClickedClient = 201;
constexpr int kRightClickedClient = 202;
constexpr int kBadArguments = 99;

struct Buttons {
  UINT messageBox;
  TASKDIALOG_COMMON_BUTTON_FLAGS task;
};

const std::map<std::wstring, Buttons> kButtonSets = {
    {L"ok", {MB_OK, TDCBF_OK_BUTTON}},
    {L"okcancel", {MB_OKCANCEL, TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON}},
    {L"yesno", {MB_YESNO, TDCBF_YES_BUTTON | TDCBF_NO_BUTTON}},
    {L"yesnocancel", {MB_YESNOCANCEL, TDCBF_YES_BUTTON | TDCBF_NO_BUTTON | TDCBF_CANCEL_BUTTON}}};

int ShowTask(const Buttons& buttons, const std::wstring& text, const std::wstring& instruction) {
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = buttons.task;
  config.pszWindowTitle = kCaption;
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszMainInstruction = instruction.empty() ? nullptr : instruction.c_str();
  config.pszContent = text.c_str();
  int pressed = 0;
  return SUCCEEDED(::TaskDialogIndirect(&config, &pressed, nullptr, nullptr)) ? pressed : 0;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
        ::PostQuitMessage(kClickedButton);
      }
      return 0;
    case WM_LBUTTONUP:
      ::PostQuitMessage(kClickedClient);
      return 0;
    case WM_RBUTTONUP:
      ::PostQuitMessage(kRightClickedClient);
      return 0;
    case WM_CLOSE:
      ::PostQuitMessage(0);
      return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND Control(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id, int x,
             int y, int w, int h) {
  return ::CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

int ShowWindowMode() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = L"DriverFixtureWindow";
  ::RegisterClassW(&windowClass);
  win::Window owner(::CreateWindowExW(0, windowClass.lpszClassName, kCaption, WS_OVERLAPPEDWINDOW,
                                      40, 40, 400, 300, nullptr, nullptr, windowClass.hInstance,
                                      nullptr));
  HWND window = owner.get();
  Control(window, L"Button", L"Press", BS_PUSHBUTTON, kButtonId, 20, 20, 100, 30);
  Control(window, L"Static", L"Label \u00e9\u4e2d", 0, kLabelId, 20, 70, 200, 20);
  Control(window, L"Edit", L"edit text", WS_BORDER, kEditId, 20, 110, 200, 24);
  ::ShowWindow(window, SW_SHOW);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const int argc = __argc;
  wchar_t** argv = __wargv;
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"window") return ShowWindowMode();
  if (argc < 4) return kBadArguments;
  const auto buttons = kButtonSets.find(argv[2]);
  if (buttons == kButtonSets.end()) return kBadArguments;
  if (mode == L"msgbox")
    return ::MessageBoxW(nullptr, argv[3], kCaption, buttons->second.messageBox);
  if (mode == L"task") return ShowTask(buttons->second, argv[3], argc > 4 ? argv[4] : L"");
  return kBadArguments;
}
