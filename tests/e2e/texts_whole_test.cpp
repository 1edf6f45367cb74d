// Every text whole, as a player sees it: at each screenshot of a run (its
// start, the notice, a download under way, the final text) and of the
// configuration dialog, at 96 and 144 dpi, each label and button of the
// window on screen is measured with its own font against the room it has;
// and each text the main window's labels took in the run, against the size
// the label had as it took it.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "caption_log.h"
#include "font_probe.h"
#include "install_folder.h"
#include "physical_pixels.h"
#include "screenshot.h"
#include "text_fit.h"
#include "ui/main_form_design.h"
#include "ui/user_config_design.h"
#include "waiting.h"
#include "win/handles.h"
#include "win/strings.h"
#include "window_waits.h"
#include "windows_of.h"

namespace e2e {
namespace {

constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";

// The dpi that programs started from now on take as the system's (Wine
// reads it from the user's desktop settings as each process starts); the
// old setting comes back at the end.
class SystemDpi {
 public:
  explicit SystemDpi(DWORD dpi) {
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key_.put(), nullptr))
      return;
    DWORD size = sizeof old_;
    had_ = ::RegQueryValueExW(key_.get(), L"LogPixels", nullptr, nullptr,
                              reinterpret_cast<BYTE*>(&old_), &size) == ERROR_SUCCESS;
    set_ = ::RegSetValueExW(key_.get(), L"LogPixels", 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&dpi), sizeof dpi) == ERROR_SUCCESS;
  }
  SystemDpi(const SystemDpi&) = delete;
  SystemDpi& operator=(const SystemDpi&) = delete;
  ~SystemDpi() {
    if (!set_) return;
    if (had_)
      ::RegSetValueExW(key_.get(), L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_),
                       sizeof old_);
    else
      ::RegDeleteValueW(key_.get(), L"LogPixels");
  }
  bool set() const { return set_; }

 private:
  win::RegKey key_;
  DWORD old_ = 0;
  bool had_ = false;
  bool set_ = false;
};

class TextsWhole : public ::testing::TestWithParam<int> {
 protected:
  // Once the window has painted what it holds: its screenshot, and every
  // text of it that does not show whole; `atLeast` texts must have been
  // measured, so a window the check could not read does not pass unseen.
  void ExpectWhole(HWND window, const std::wstring& shot, int atLeast) {
    SCOPED_TRACE(win::WideToUtf8(shot));
    EXPECT_TRUE(uidriver::WaitForPainted(window));
    Screenshot(window, L"dpi" + std::to_wstring(GetParam()) + L"_" + shot);
    const uidriver::TextFit fit = uidriver::FitOfTexts(window, fonts_);
    EXPECT_GE(fit.measured, atLeast);
    EXPECT_TRUE(fit.cut.empty()) << win::WideToUtf8(uidriver::Describe(fit.cut));
  }

  // Every text a label of the main window took in the run showed whole at once.
  void ExpectEachCaptionWhole(HWND window, DWORD pid) {
    for (const ui::LabelDesign& label : ui::kLabels) {
      HWND control = uidriver::FindChild(window, label.controlId);
      std::optional<uidriver::ControlFont> font = fonts_.FontOf(control);
      ASSERT_TRUE(font);
      const std::vector<uidriver::CutText> cut =
          uidriver::CaptionsCut(control, *font, captions_.CaptionsOf(pid, label.controlId));
      EXPECT_TRUE(cut.empty()) << win::WideToUtf8(uidriver::Describe(cut));
    }
  }

  uidriver::FontProbe fonts_{CaptionHookDll()};
  uidriver::CaptionLog captions_{CaptionHookDll()};
};

// The right edge of each of the dialog's panels is drawn whole over the
// controls that reach it: one colour from top to bottom, the bottom edge's.
void ExpectPanelEdgesWhole(HWND dialog) {
  uidriver::PhysicalPixels physical;
  for (ui::ConfigControlId id :
       {ui::ConfigControlId::Panel1, ui::ConfigControlId::Panel2, ui::ConfigControlId::Panel3}) {
    SCOPED_TRACE(ui::ControlIdOf(id));
    RECT r{};
    ASSERT_TRUE(::GetWindowRect(uidriver::FindChild(dialog, ui::ControlIdOf(id)), &r));
    const COLORREF edge = uidriver::ScreenPixel({(r.left + r.right) / 2, r.bottom - 1});
    EXPECT_NE(edge, uidriver::ScreenPixel({(r.left + r.right) / 2, r.bottom - 3}));
    std::vector<LONG> other;  // rows whose edge pixel is not the edge's colour
    for (LONG y = r.top + 1; y < r.bottom - 1; ++y)
      if (uidriver::ScreenPixel({r.right - 1, y}) != edge) other.push_back(y - r.top);
    EXPECT_EQ(other, std::vector<LONG>{});
  }
}

TEST_P(TextsWhole, AtEachShotOfARunAndOfTheConfigurationDialog) {
  SystemDpi dpi(GetParam());
  ASSERT_TRUE(dpi.set());
  InstallFolder folder(L"texts_whole_" + std::to_wstring(GetParam()));
  const std::string server = "texts_whole_" + std::to_string(GetParam());
  // Served at a slow line's pace, so the download is seen under way.
  std::vector<GameFile> files = {{"big.pak", "/", RandomBytes(6 * 1048576, 29)},
                                 {"ZuvazododoVu.ini", "/", GameSettings(server, 9)}};
  PublishGame(server, files, "", WwwBase() + "slow/");
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings(server, 7));
  folder.Write(L"config.ini", "[Client]\r\nPaintFps=60\r\nUiMode=b\r\nFullScreen=0\r\n");

  uidriver::Process app = folder.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  EXPECT_EQ(WindowDpi(window), GetParam());
  ExpectWhole(window, L"start", 3);

  Dialog notice = WaitForDialog(app.Pid(), 30000);
  ASSERT_TRUE(notice.hwnd);
  ExpectWhole(window, L"notice", 3);
  ExpectWhole(notice.hwnd, L"notice_box", 2);
  ASSERT_TRUE(Answer(notice, uidriver::Button::kOk));

  EXPECT_TRUE(uidriver::WaitUntil(
      [&] { return LabelText(window, ui::LabelId::TextNowProgress) == L"Đang tải: big.pak"; },
      30000));
  ExpectWhole(window, L"downloading", 4);

  ExpectFinalText(
      window,
      L"Cập nhật thành công từ phiên bản [7] lên phiên bản [9], hãy nhấn [Vào Game] để bắt đầu");
  ExpectWhole(window, L"update_done", 3);
  ExpectEachCaptionWhole(window, app.Pid());

  std::optional<uidriver::WindowInfo> dialog;
  ASSERT_TRUE(ClickPictureUntil(window, app.Pid(), ui::PictureId::b_Img_Config, [&] {
    return (dialog = uidriver::WaitForCaption(app.Pid(), ui::kConfigFormCaption, 0)).has_value();
  }));
  ASSERT_TRUE(dialog ||
              (dialog = uidriver::WaitForCaption(app.Pid(), ui::kConfigFormCaption, 20000)));
  ExpectWhole(dialog->hwnd, L"config_dialog", 16);
  ExpectPanelEdgesWhole(dialog->hwnd);
  ::PostMessageW(dialog->hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(uidriver::WaitUntil([&] { return !::IsWindow(dialog->hwnd); }, 15000));
}

INSTANTIATE_TEST_SUITE_P(Dpi, TextsWhole, ::testing::Values(96, 144));

}  // namespace
}  // namespace e2e
