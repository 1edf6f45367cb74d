// A change of dpi gives the configuration dialog's controls and the main
// window's labels a font of the new size: the old one may go only once no
// control holds it, or a control would be left with a deleted font.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "test_files.h"
#include "ui/main_form_design.h"
#include "ui/static_text.h"
#include "ui/user_config_form.h"
#include "update/publisher.h"
#include "win/files.h"
#include "win/handles.h"

namespace {

// At every message sent to a window inside `watched`, checks that the font
// the window holds (if any) still exists.
HWND watched = nullptr;
int messagesSeen = 0;
int deletedFontsSeen = 0;

LRESULT CALLBACK CheckFont(int code, WPARAM wParam, LPARAM lParam) {
  static bool asking = false;
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && !asking && ::IsChild(watched, sent->hwnd)) {
    asking = true;
    const auto font = reinterpret_cast<HGDIOBJ>(::SendMessageW(sent->hwnd, WM_GETFONT, 0, 0));
    asking = false;
    ++messagesSeen;
    if (font && ::GetObjectType(font) != OBJ_FONT) ++deletedFontsSeen;
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Runs `rescale` with every message to the children of `parent` checked.
void Watch(HWND parent, const std::function<void()>& rescale) {
  watched = parent;
  messagesSeen = deletedFontsSeen = 0;
  HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, &CheckFont, nullptr, ::GetCurrentThreadId());
  ASSERT_TRUE(hook);
  rescale();
  ::UnhookWindowsHookEx(hook);
  watched = nullptr;
  EXPECT_GT(messagesSeen, 0);
  EXPECT_EQ(deletedFontsSeen, 0);
}

TEST(FontRescale, NoControlIsLeftWithADeletedFont) {
  win::Window owner(::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                      nullptr, nullptr));
  ASSERT_TRUE(owner);

  // A label of the main window, as its Layout rescales it.
  ui::StaticText label;
  label.Create(owner.get(), ui::kLabels[0], 96);
  {
    SCOPED_TRACE("label");
    Watch(owner.get(), [&label] { label.Rescale(144); });
  }

  // The dialog, moved to a monitor of 144 dpi. It reads config.ini in the
  // current directory: one is there, so nothing is fetched.
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"vd-font-rescale";
  testfiles::RemoveTree(folder);
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(testfiles::WriteBytes(folder + L"\\config.ini", "[Client]\r\nPaintFps=60\r\n"));
  const std::wstring previous = win::CurrentDirectory();
  ::SetCurrentDirectoryW(folder.c_str());
  {
    const update::Publisher unsigned_;
    TUserConfigForm dialog(owner.get(), unsigned_, L"", L"");
    SCOPED_TRACE("dialog");
    RECT suggested{};
    ::GetWindowRect(dialog.hwnd(), &suggested);
    Watch(dialog.hwnd(), [&] {
      ::SendMessageW(dialog.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                     reinterpret_cast<LPARAM>(&suggested));
    });
  }
  ::SetCurrentDirectoryW(previous.c_str());
  testfiles::RemoveTree(folder);
}

}  // namespace
