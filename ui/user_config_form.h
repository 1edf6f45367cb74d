// TUserConfigForm: the modal dialog that edits the game client's settings
// file and can delete the client's "user" folder.
//
// Made for one showing on the UI thread: the constructor builds it and
// loads the file, ShowModal shows it with the main window disabled until it
// closes, and the destructor destroys it.
#pragma once

#include <windows.h>

#include <array>
#include <iterator>
#include <string>

#include "ui/form.h"
#include "ui/user_config_design.h"
#include "update/publisher.h"
#include "win/handles.h"

class TUserConfigForm : public ui::Form {
 public:
  // Centred on `mainWindow`, at its dpi; runs LoadGameConfig. In signed
  // mode a default copy of the settings file must be the config.ini of the
  // release record that `publisher` signed beside `manifestUrl` for
  // `channel` (the settings' Server + JsonFile and JsonFile).
  TUserConfigForm(HWND mainWindow, const update::Publisher& publisher, std::wstring manifestUrl,
                  std::wstring channel);
  ~TUserConfigForm() override { DestroyForm(); }  // the controls go before their font

  // Returns once a save, the clean-up or the close box has ended the showing.
  void ShowModal();

  // Reads the settings file (fetching the default copy when it is missing)
  // and selects what it says.
  void LoadGameConfig();

  // Click handlers; `Sender` is the control clicked (or the dialog itself).
  void RadioSizeModeClick(HWND Sender);
  void RadioFPSModeClick(HWND Sender);
  void RadioWindowModeClick(HWND Sender);
  void ButtonChonDuongDanClick(HWND Sender);
  // Throws win::Error when the file cannot be written; the dialog then stays.
  void DongYCauHinhClick(HWND Sender);
  void DelTrashAndHistoryClick(HWND Sender);

  // Selected modes (1 until something is selected) and the AutoCamera to write.
  int sizeMode = 1;
  int fpsMode = 1;
  int windowMode = 1;
  int newAutoCamera = 1;
  // The file's keys as read, and as written.
  int gameServPort = 0, fullScreen = 0, paintFps = 0, uiVersion = 0, represent = 0,
      dynamicLight = 0, autoCamera = 0;
  std::wstring uiMode, capPath;

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Rescale(int dpi) override { Layout(dpi); }

  void BuildControls();
  void Layout(int dpi);
  HWND control(ui::ConfigControlId id) const;
  // Checks a radio button and runs its group's handler, as a click would.
  void Select(ui::ConfigControlId radio);
  void OnClick(ui::ConfigControlId id, HWND sender);
  void Close() { closing_ = true; }

  HWND mainWindow_;
  const update::Publisher& publisher_;
  const std::wstring manifestUrl_;
  const std::wstring channel_;
  win::GdiObject font_;
  win::GdiObject folderButtonFont_;  // the same, as small as its caption needs
  std::array<HWND, std::size(ui::kConfigControls)> controls_{};  // destroyed with the dialog
  int dpi_ = 96;
  bool closing_ = false;
};
