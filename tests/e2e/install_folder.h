// A throw-away install folder under C:\vdtest with the updater in it, and the
// ways a test starts and watches the updater there.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "digests.h"
#include "processes.h"
#include "servers.h"
#include "ui/main_form_design.h"

namespace e2e {

// A path the test run names in the environment variable `name` (a Unix or
// Windows path), as a Windows path.
std::wstring EnvPath(const char* name);
// The exe under test, from VD_APP_EXE.
std::wstring AppExe();

// The self-update folder of the test server: what it publishes as the
// current updater. `digestText` is served as "md5.txt" verbatim.
void PublishUpdater(const std::string& exeBytes, const std::string& digestText,
                    const std::string& configBytes);
// The exe under test as the current updater, so runs go on to the game.
void PublishShippedUpdater();

// The updater's settings file: `section` with Version and Server, then
// `moreLines` ("Key=value\r\n" each) as they are.
std::string SettingsText(int version, const std::string& server, const std::string& moreLines = "",
                         const std::string& section = "[Autoupdate]");

class InstallFolder {
 public:
  // Made empty, with the exe under test published as the current updater;
  // `name` may hold characters the updater rejects (spaces...).
  explicit InstallFolder(const std::wstring& name, const std::wstring& root = L"C:\\vdtest");
  // Ends every process started from this folder: the test's own, never
  // another test's or the machine's.
  ~InstallFolder();

  const std::wstring& path() const { return path_; }
  std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }

  // The exe under test (or `exe`) as `asName`; a working copy gets its
  // launcher beside it, as in a real install.
  void PutApp(const std::wstring& asName = L"AutoupdateVindoran.exe",
              const std::wstring& exe = AppExe()) const;
  // The stand-in game client (VD_GAME_STUB), under `relativeName`.
  void PutGame(const std::wstring& relativeName) const;
  // The current folder a stand-in game at the top of this folder recorded
  // as it started; nothing when none has within timeoutMs.
  std::optional<std::wstring> WaitForGameStart(DWORD timeoutMs) const;
  void PutSettings(const std::string& bytes) const { Write(L"ZuvazododoVu.ini", bytes); }
  void Write(const std::wstring& name, const std::string& bytes) const;
  std::string Read(const std::wstring& name) const;
  bool Exists(const std::wstring& name) const;
  // Whether the file `name` exists and carries the read-only flag.
  bool IsReadOnly(const std::wstring& name) const;
  void Remove(const std::wstring& name) const;

  // Processes whose program is the file `name` of this folder.
  std::vector<DWORD> Processes(const std::wstring& name) const;
  // The process of file `name` (first found), waiting up to timeoutMs.
  std::optional<DWORD> WaitForProcess(const std::wstring& name, DWORD timeoutMs) const;

  // Starts a program of this folder with this folder (or `currentDir`) as
  // its current directory.
  uidriver::Process Start(const std::wstring& exeName, const std::wstring& arguments = L"",
                          const std::wstring& currentDir = L"") const;

 private:
  std::wstring path_;
};

// The address of www/ on the test server, ending in "/": nginx over plain
// http, or its https server with the certificate `tls` (the same folder).
std::string WwwBase();
std::string WwwBase(itest::TlsServer tls);

// A game file as the test server publishes it.
struct GameFile {
  std::string name;
  std::string path;  // "/" or "/folder/"
  std::string bytes;
  std::string checkType = "md5";
  // Published with a block index beside it, named in its entry.
  bool blockIndex = false;
  // What the server sends instead of `bytes` and of their index, which the
  // entry still describes: a tampered server.
  std::optional<std::string> servedBytes = std::nullopt;
  std::optional<std::string> servedIndex = std::nullopt;
  // The server its link names (a WwwBase), when not the manifest's own.
  std::string base = "";
};

// Puts `f` (and its index) in www/<folder>; returns the entry's block index
// fields (", \"blockIndex\": ..."), or "" for a file without one.
std::string PutGameFile(const std::string& folder, const GameFile& f);

// Publishes `files` under www/<server>/ with a manifest listing them (and
// `extraEntries`, raw manifest members), their links on `base`; returns the
// manifest.
std::string PublishGame(const std::string& server, const std::vector<GameFile>& files,
                        const std::string& extraEntries = "", const std::string& base = WwwBase());
// Settings of version `version` whose game server is www/<server>/ on
// `base`, and `moreLines`. No links: after a run the buttons' links default
// to empty.
std::string GameSettings(const std::string& server, int version, const std::string& moreLines = "",
                         const std::string& base = WwwBase());

// Settings whose update server never answers: the run stays in its manifest
// fetch (buttons locked, no message) for minutes.
std::string QuietSettings(const std::string& section = "[Autoupdate]", int version = 1234);

// Starts the working copy, answers the notice of a run that downloads only
// its settings file, and waits until the run has unlocked the buttons. The
// start-up settings name another game: `gameFile` reaches the buttons only
// through the re-read at the run's end.
uidriver::Process StartUnlocked(const InstallFolder& folder,
                                const std::string& gameFile = "Game.exe");

// `size` bytes of a generator seeded with `seed`: no two blocks of them
// alike, so a block transfer finds each only where it was put.
std::string RandomBytes(int64_t size, uint32_t seed);

// A byte-for-byte copy of the shipped exe's bytes.
std::string AppBytes();

using testfiles::Md5Hex;

// The visible main window of pid.
HWND WaitForMainWindow(DWORD pid, DWORD timeoutMs = 20000);

std::wstring LabelText(HWND mainWindow, ui::LabelId id);
// Waits for the run's final text to read `expected` (a stale text from an
// earlier run does not count as an answer), then checks it.
void ExpectFinalText(HWND mainWindow, const std::wstring& expected, DWORD timeoutMs = 30000);
// The final text of a run that brought version `from` up to `to`.
std::wstring SuccessText(int from, int to);
int BarPosition(HWND mainWindow, int controlId);

// The dpi the main window is drawn at, from its size.
int WindowDpi(HWND mainWindow);
// Clicks the middle of a picture of the main window.
void ClickPicture(HWND mainWindow, ui::PictureId id, bool doubleClick = false);

// The text of the dialog that pid shows next (empty when none came), and the
// dialog itself for answering.
struct Dialog {
  HWND hwnd = nullptr;
  std::wstring text;
};
Dialog WaitForDialog(DWORD pid, DWORD timeoutMs = 20000);
// The notice of a run that found `files` files to update, checked to say so.
Dialog WaitForUpdateNotice(DWORD pid, int files);
// Answers the dialog and waits until it has closed, so the next wait cannot
// find it again; false when it could not. The one way tests answer.
bool Answer(const Dialog& dialog, uidriver::Button button);

// Clicks a picture until the updater shows it took the click: `taken` holds,
// a box of pid opens or the window ends; false when none came in timeoutMs.
// Only for a click whose answer is quick: a slow one would be clicked twice.
bool ClickPictureUntil(HWND mainWindow, DWORD pid, ui::PictureId id,
                       const std::function<bool()>& taken, DWORD timeoutMs = 30000);
// The box a click on a picture opens at once (a message, a question).
Dialog ClickForDialog(HWND mainWindow, DWORD pid, ui::PictureId id, DWORD timeoutMs = 20000);

// caption_hook.dll of this build (VD_CAPTION_HOOK), for a uidriver::CaptionLog.
std::wstring CaptionHookDll();

// Saves a PNG of the window into VD_SCREENSHOT_DIR (when set).
void Screenshot(HWND window, const std::wstring& name);

}  // namespace e2e
