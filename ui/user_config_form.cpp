// Building, showing and message handling of the configuration dialog.
#include "ui/user_config_form.h"

#include <algorithm>
#include <exception>
#include <string>

#include "ui/dialogs.h"
#include "ui/dpi.h"
#include "ui/panel.h"
#include "ui/text_extent.h"
#include "win/error.h"
#include "win/strings.h"

namespace {

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD exStyle;
};

ControlClass ClassOf(ui::ConfigControlKind kind) {
  using Kind = ui::ConfigControlKind;
  switch (kind) {
    case Kind::kButton:
      return {L"BUTTON", BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP, 0};
    case Kind::kMemo:  // display only: the user picks folders through the browser
      return {L"EDIT", ES_MULTILINE | ES_READONLY | WS_DISABLED | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case Kind::kPanel:
      return {ui::PanelClass(), 0, WS_EX_CONTROLPARENT};
    case Kind::kLabel:  // a heading never breaks into lines its box cannot show
      return {L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0};
    case Kind::kRadio:
      return {L"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP, 0};
    case Kind::kCheckBox:
      return {L"BUTTON", BS_AUTOCHECKBOX | BS_MULTILINE | WS_TABSTOP, 0};
  }
  return {L"STATIC", 0, 0};
}

win::GdiObject DialogFont(int pixelHeight) {
  return win::GdiObject(::CreateFontW(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                      CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI"));
}

// The dialog's font for a push button's caption that wraps, at the largest
// height from `pixelHeight` down to 7 pt whose lines all fit inside the
// button's frame, whatever font the system draws "Segoe UI" with. The room a
// button leaves its caption differs by a few pixels from system to system
// (frame, theme, margins), and where its lines break with it: the caption
// must fit at each of those widths.
win::GdiObject FittingFont(HWND button, const std::wstring& caption, const RECT& place,
                           int pixelHeight, int dpi) {
  const int width = place.right - place.left, height = place.bottom - place.top;
  const int narrowest = width - 2 * ui::Scale(4, dpi), widest = width - 2;
  const int roomHeight = height - 2 * ui::Scale(3, dpi);
  const int smallest = std::min(pixelHeight, ::MulDiv(7, dpi, 72));
  for (int h = pixelHeight;; --h) {
    win::GdiObject font = DialogFont(h);
    bool fits = true;
    for (int wrap = narrowest; fits && wrap <= widest; ++wrap) {
      const SIZE text =
          ui::ButtonCaptionExtent(button, static_cast<HFONT>(font.get()), caption, wrap);
      fits = text.cx <= wrap && text.cy <= roomHeight;
    }
    if (fits || h <= smallest) return font;
  }
}

// The outer size of the dialog for its client size at `dpi`.
SIZE OuterSize(int dpi) {
  RECT r =
      ui::OuterRect({ui::Scale(ui::kConfigFormWidth, dpi), ui::Scale(ui::kConfigFormHeight, dpi)},
                    kStyle, kExStyle, dpi);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

TUserConfigForm::TUserConfigForm(HWND mainWindow, const update::Publisher& publisher,
                                 std::wstring manifestUrl, std::wstring channel)
    : mainWindow_(mainWindow),
      publisher_(publisher),
      manifestUrl_(std::move(manifestUrl)),
      channel_(std::move(channel)) {
  // Created on the main window, so it starts on its monitor and at its dpi.
  RECT main{};
  ::GetWindowRect(mainWindow_, &main);
  CreateForm({L"TUserConfigForm"}, kExStyle, ui::kConfigFormCaption, kStyle, main.left, main.top,
             ui::kConfigFormWidth, ui::kConfigFormHeight, mainWindow_);
  BuildControls();

  SIZE size = OuterSize(dpi_);
  ::SetWindowPos(hwnd(), nullptr, (main.left + main.right - size.cx) / 2,
                 (main.top + main.bottom - size.cy) / 2, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  LoadGameConfig();
}

void TUserConfigForm::BuildControls() {
  dpi_ = ui::DpiOf(hwnd());
  for (size_t i = 0; i < controls_.size(); ++i) {
    const ui::ConfigControlDesign& design = ui::kConfigControls[i];
    ControlClass cls = ClassOf(design.kind);
    // Each panel is the parent of its radio buttons, so every panel is a
    // group of its own; the first radio of a panel starts the group.
    DWORD style = WS_CHILD | WS_VISIBLE | cls.style;
    if (design.kind == ui::ConfigControlKind::kRadio &&
        ui::kConfigControls[i - 1].kind != ui::ConfigControlKind::kRadio)
      style |= WS_GROUP;
    HWND parent = design.parent == ui::ConfigControlId::Form ? hwnd() : control(design.parent);
    controls_[i] =
        ::CreateWindowExW(cls.exStyle, cls.name, design.text, style, 0, 0, 0, 0, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(ui::ControlIdOf(design.id))),
                          ::GetModuleHandleW(nullptr), nullptr);
    if (!controls_[i]) win::ThrowLastError();
  }
  Layout(dpi_);
}

void TUserConfigForm::Layout(int dpi) {
  dpi_ = dpi;
  // "Segoe UI", 9 pt. The old fonts go only once no control uses them.
  const int fontHeight = ::MulDiv(9, dpi, 72);
  win::GdiObject font(DialogFont(fontHeight));
  win::GdiObject folderButtonFont;
  for (size_t i = 0; i < controls_.size(); ++i) {
    const ui::ConfigControlDesign& design = ui::kConfigControls[i];
    RECT r = ui::ScaleRect(design.rect, dpi);
    if (design.parent != ui::ConfigControlId::Form)
      ::OffsetRect(&r, -ui::kPanelEdge, -ui::kPanelEdge);
    HFONT controlFont = static_cast<HFONT>(font.get());
    if (design.kind == ui::ConfigControlKind::kLabel) {
      // A heading is one line: its box grows to the text where the font
      // drawing it is wider than the design's.
      const SIZE text = ui::TextExtent(controls_[i], controlFont, design.text);
      r.right = std::max(r.right, r.left + text.cx);
      r.bottom = std::max(r.bottom, r.top + text.cy);
    } else if (design.id == ui::ConfigControlId::ButtonChonDuongDan) {
      folderButtonFont = FittingFont(controls_[i], design.text, r, fontHeight, dpi);
      controlFont = static_cast<HFONT>(folderButtonFont.get());
    }
    ::SetWindowPos(controls_[i], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(controlFont), TRUE);
  }
  font_ = std::move(font);
  folderButtonFont_ = std::move(folderButtonFont);
}

HWND TUserConfigForm::control(ui::ConfigControlId id) const {
  for (size_t i = 0; i < controls_.size(); ++i)
    if (ui::kConfigControls[i].id == id) return controls_[i];
  return nullptr;
}

void TUserConfigForm::ShowModal() {
  // Message boxes shown meanwhile belong to the dialog, not to the disabled window.
  void* previousOwner = ui::DialogOwner();
  ui::SetDialogOwner(hwnd());
  ::EnableWindow(mainWindow_, FALSE);
  ::ShowWindow(hwnd(), SW_SHOWNORMAL);
  ::UpdateWindow(hwnd());

  MSG message{};
  bool quit = false;
  closing_ = false;
  while (!closing_) {
    BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      quit = got == 0;
      break;
    }
    if (::IsDialogMessageW(hwnd(), &message)) continue;  // tab order, arrow keys in a group
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }

  // Enabled again before the dialog goes, so activation returns to it.
  ::EnableWindow(mainWindow_, TRUE);
  ui::SetDialogOwner(previousOwner);
  ::ShowWindow(hwnd(), SW_HIDE);
  if (quit) ::PostQuitMessage(static_cast<int>(message.wParam));
}

void TUserConfigForm::OnClick(ui::ConfigControlId id, HWND sender) {
  // A handler's error is shown and the dialog stays, as for any command.
  try {
    switch (ui::DesignOf(id).onClick) {
      case ui::ConfigClick::kChonDuongDan:
        return ButtonChonDuongDanClick(sender);
      case ui::ConfigClick::kDongYCauHinh:
        return DongYCauHinhClick(sender);
      case ui::ConfigClick::kDelTrashAndHistory:
        return DelTrashAndHistoryClick(sender);
      case ui::ConfigClick::kSizeMode:
        return RadioSizeModeClick(sender);
      case ui::ConfigClick::kFpsMode:
        return RadioFPSModeClick(sender);
      case ui::ConfigClick::kWindowMode:
        return RadioWindowModeClick(sender);
      case ui::ConfigClick::kNone:
        return;
    }
  } catch (const win::Error& e) {
    ui::MessageDlg(e.text(), ui::DialogKind::kError, ui::kButtonOk);
  } catch (const std::exception& e) {
    ui::MessageDlg(win::Utf8ToWide(e.what()), ui::DialogKind::kError, ui::kButtonOk);
  }
}

LRESULT TUserConfigForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && lParam) {
        const int id = LOWORD(wParam);
        for (const ui::ConfigControlDesign& d : ui::kConfigControls)
          if (ui::ControlIdOf(d.id) == id) OnClick(d.id, reinterpret_cast<HWND>(lParam));
      }
      return 0;
    case WM_CTLCOLORSTATIC:
      // The screenshot folder reads like a disabled memo: window colour, grey text.
      if (reinterpret_cast<HWND>(lParam) == control(ui::ConfigControlId::CapDir)) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_LBUTTONUP:
      RadioWindowModeClick(hwnd());  // the dialog's background
      return 0;
    case WM_CLOSE:
      Close();  // the close box saves nothing
      return 0;
  }
  return Form::HandleMessage(message, wParam, lParam);
}
