// TMainAutoUpdate: the borderless main window and owner of all update state.
//
// Built and used on the UI thread. A worker reaches it only between
// Synchronize hand-overs (see ui/synchronize.h); its members are otherwise
// the UI thread's.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "transfer/download.h"
#include "transfer/download_connection.h"
#include "ui/form.h"
#include "ui/main_form_design.h"
#include "ui/picture.h"
#include "ui/progress_bar.h"
#include "ui/static_text.h"
#include "update/manifest_entry.h"
#include "update/publisher.h"
#include "update/run_display.h"
#include "update/run_support.h"
#include "update/update_runs.h"
#include "win/handles.h"

class TMainAutoUpdate : public ui::Form, public update::RunDisplay {
 public:
  using Handler = void (TMainAutoUpdate::*)();

  // Builds the window from its design, then reads the settings; a fatal
  // settings problem ends the process from inside. `publisher`: whose
  // signatures the runs require (none in unsigned mode).
  explicit TMainAutoUpdate(update::Publisher publisher);
  ~TMainAutoUpdate() override;

  void Show();

  // Controls, under the names of the form design.
  ui::StaticText& TextNowProgress() { return label(ui::LabelId::TextNowProgress); }
  ui::StaticText& TextAllProgress() { return label(ui::LabelId::TextAllProgress); }
  ui::StaticText& textPhanTram1() { return label(ui::LabelId::textPhanTram1); }
  ui::StaticText& textPhanTram2() { return label(ui::LabelId::textPhanTram2); }
  ui::StaticText& TextAllFile() { return label(ui::LabelId::TextAllFile); }
  ui::StaticText& TextPhienBan() { return label(ui::LabelId::TextPhienBan); }
  ui::ProgressBar& ProgressBar1() { return bars_[0]; }
  ui::ProgressBar& ProgressBar2() { return bars_[1]; }

  // Settings file (read on the UI thread only).
  void ReadIniFileOnStartup();
  void ReadIniFileOnFinish();

  // Runs and buttons.
  void AutoCheckOnStartup();
  void b_ReUpdate_Click();
  // 1 unlocks the eight buttons, anything else locks them. Any thread.
  void setStatusButtonImg(int status);
  void ShowBusyMessage();

  // Commands.
  void Image2Click();
  bool FormCloseQuery();
  void OpenLink(const std::wstring& url);
  void b_EnterGameClick();
  // The game start shared with the graphics toggle; false after telling the
  // user it failed.
  bool LaunchGame();
  void GroupLinkClick();
  // Opens the game configuration dialog over this window until it closes.
  void b_Img_ConfigClick();
  void b_DonateClick();
  void b_HomeLinkClick();
  void b_FaceBookClick();

  // Worker side of a run: the self-update, then the game update run (both
  // in update/, shown on this window). In signed mode both take the one
  // release record fetched first, and neither runs when it is refused.
  void RunUpdate(bool forceMd5);
  // Replaces the launcher when the server publishes another digest and
  // restarts into it; true when the run goes on here. 0 skips it.
  bool UpdateSelf(int enabled);
  // The game update run (worker). preferMd5: the re-update run.
  void DownloadFileFromJsonList(bool preferMd5);

  // Downloads one file to `path` (worker thread). mode 1: for the
  // self-update. True when the new file is in place; on every failure the
  // user has seen why and the old file is as it was.
  bool StartDownload(std::wstring path, const std::wstring& url, int mode,
                     const net::AcceptDownload& accept = nullptr,
                     const net::DownloadOptions& options = {});

  // How a run shows itself on this window (called from the worker).
  void ShowFileProgress(int percent, const std::optional<std::wstring>& speedLine) override;
  void ShowMessage(const std::wstring& text) override;
  void ShowStatus(const std::wstring& text) override;
  void ShowCheckStart(const std::wstring& text) override;
  void ShowSelfDownloadStart(const std::wstring& text) override;
  // "Đã tải xong <file> mới..." under the bars.
  void ShowCompletionMessage(const std::wstring& fileName) override;
  void ShowDownloadsStart(const std::wstring& counter) override;
  void ShowFileDone(const std::wstring& counter, int i, int count, int failed) override;
  void ShowUpToDate(int refused) override;
  void ShowReleaseRefused() override;
  void ShowNotice(const std::wstring& text) override;
  void ShowError(const std::wstring& text) override;
  bool AskYesNo(const std::wstring& text) override;
  void EndProcess() override;

  // Settings as read (keys named after the file's keys).
  std::wstring Server, VersionFile, JsonFile, IndexLink, ForumLink, RegisterLink, GameFile;
  std::wstring NameGame, NameAutoupdate;
  std::wstring manifestText;
  std::vector<ManifestEntry> downloadList;
  int startupVersion = 0;
  int finishVersion = 0;

 private:
  struct PictureControl {
    ui::PictureDesign design;
    ui::Picture image;
    RECT rect;
    Handler onClick;  // the lock state lives here and in `cursor`
    HCURSOR cursor;
  };

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Rescale(int dpi) override { Layout(dpi); }

  void BuildControls();
  void Layout(int dpi);
  void RenderPictures();
  void Paint();
  PictureControl* PictureAt(POINT client);
  PictureControl& picture(ui::PictureId id);
  ui::StaticText& label(ui::LabelId id);
  Handler UnlockedHandler(ui::PictureId id) const;
  void StartDrag();
  // StartDownload, as the runs are given it.
  update::DownloadFile Download();
  // In signed mode, the release record of the server's manifest when this
  // install may take it; otherwise the refusal shown and nullopt.
  update::RunSetup RunSetup();

  void OnLeftButtonDown(POINT p);
  void OnMouseMove(POINT p, WPARAM keys);
  void OnLeftButtonUp(POINT p);
  bool OnSetCursor();

  int dpi_ = 96;
  std::vector<PictureControl> pictures_;
  std::array<ui::StaticText, 6> labels_;
  std::array<ui::ProgressBar, 2> bars_;
  PictureControl* pressed_ = nullptr;
  win::GdiObject rendered_;    // every picture drawn at the current size
  win::GdiObject seeThrough_;  // a brush of `rendered_` for transparent labels

  net::TransferProgress progress_;      // also holds when the current GET began
  net::DownloadConnection connection_;  // handed from one download to the next
  const update::Publisher publisher_;
};

// The window, for the re-update worker; set by the entry once built.
extern TMainAutoUpdate* MainAutoUpdate;
