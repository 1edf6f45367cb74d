/*
 * Prepares an install folder for the updater, publishes the files and manifest it fetches, and
 * operates its window from another process. A test constructs the folder first, which clears what
 * an earlier run left and publishes a matching updater; it then publishes game files, copies in
 * the exe and settings, and starts the process. From there the pid leads to the main window and
 * its dialogs, while the folder itself shows which files and processes came of it. The served
 * files are shared state outside the folder object, so a later publish to the same names replaces
 * an earlier one.
 */
#include "install_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "dialogs.h"
#include "digests.h"
#include "mouse.h"
#include "screenshot.h"
#include "servers.h"
#include "test_files.h"
#include "ui_driver.h"
#include "update/release_store.h"
#include "waiting.h"
#include "win/handles.h"
#include "win/strings.h"
#include "window_waits.h"
#include "windows_of.h"

namespace e2e {
namespace {

// Wine maps the Unix root to drive Z:.
std::wstring WindowsPath(const std::string& path) {
  std::wstring wide = win::Utf8ToWide(path);
  // Only a path with a leading slash is rewritten: "/tmp/a" becomes "Z:\tmp\a", while an empty or
  // already Windows-style path passes through unchanged.
  if (!wide.empty() && wide[0] == L'/') {
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    wide = L"Z:" + wide;
  }
  return wide;
}

}  // namespace

// Throws when the variable is unset, so a missing setup stops the test here instead of surfacing
// later as a bad path.
std::wstring EnvPath(const char* name) {
  const char* value = std::getenv(name);
  if (!value) throw std::runtime_error(std::string(name) + " is not set: run through ctest");
  return WindowsPath(value);
}

std::wstring AppExe() { return EnvPath("VD_APP_EXE"); }

std::wstring CaptionHookDll() { return EnvPath("VD_CAPTION_HOOK"); }

// `moreLines` is appended as it stands, so each line in it has to bring its own "\r\n", as in
// "GameFile=Game.exe\r\n".
std::string SettingsText(int version, const std::string& server, const std::string& moreLines,
                         const std::string& section) {
  return section + "\r\nVersion=" + std::to_string(version) + "\r\nServer=" + server + "\r\n" +
         moreLines;
}

std::string QuietSettings(const std::string& section, int version) {
  return SettingsText(version, win::WideToUtf8(itest::FaultUrl(L"/stall/600/")), "", section);
}

// Puts one file on the server and returns the manifest fields for its block index, with a leading
// comma so they can follow another field, or "" without an index. `servedBytes` and `servedIndex`
// change only what is served: the size and digests still describe the true content, which lets a
// test serve something that disagrees with its manifest.
std::string PutGameFile(const std::string& folder, const GameFile& f) {
  itest::PutWwwFile(folder + f.name, f.servedBytes.value_or(f.bytes));
  if (!f.blockIndex) return "";
  const std::string index = testfiles::BlockIndexFile(f.bytes);
  itest::PutWwwFile(folder + f.name + ".vbix", f.servedIndex.value_or(index));
  return ", \"blockIndex\": \"" + f.name +
         ".vbix\", \"blockIndexSize\": " + std::to_string(index.size()) +
         ", \"blockIndexSha256\": \"" + testfiles::Sha256Hex(index) + "\"";
}

std::string WwwBase() { return win::WideToUtf8(itest::NginxUrl(L"/")); }
std::string WwwBase(itest::TlsServer tls) { return win::WideToUtf8(itest::NginxTlsUrl(tls, L"/")); }

// Serves the files and writes the manifest that lists them, which is also returned. Names, paths
// and `extraEntries` are pasted in without escaping, so they must already be valid inside JSON. A
// file's own `base` wins over the common one, and `link` ends at the folder, without the file
// name.
std::string PublishGame(const std::string& server, const std::vector<GameFile>& files,
                        const std::string& extraEntries, const std::string& base) {
  std::string json = "{\"file2Update\": {";
  bool first = true;
  for (const GameFile& f : files) {
    const std::string indexFields = PutGameFile(server + f.path, f);
    json += std::string(first ? "" : ",") + "\"" + f.name + "\": {\"link\": \"" +
            (f.base.empty() ? base : f.base) + server + f.path + "\", \"checkType\": \"" +
            f.checkType + "\", \"fileSize\": " + std::to_string(f.bytes.size()) + ", \"md5\": \"" +
            Md5Hex(f.bytes) + "\", \"path\": \"" + f.path + "\"" + indexFields + "}";
    first = false;
  }
  // The comma goes in only after a file entry, so extra entries alone still give a well-formed
  // object.
  if (!extraEntries.empty()) json += (first ? "" : ",") + extraEntries;
  json += "}}";
  itest::PutWwwFile(server + "/downloadconfig.json", json);
  return json;
}

// The server address becomes `base`, then `server`, then a slash, which is the folder where
// PublishGame writes downloadconfig.json; both calls need the same `server` and `base` to meet.
std::string GameSettings(const std::string& server, int version, const std::string& moreLines,
                         const std::string& base) {
  return SettingsText(version, base + server + "/", moreLines);
}

// The standard fixes the output of mt19937, so the same seed and size give the same bytes in every
// run. Each byte takes one draw, so a longer result begins with the shorter one of the same seed.
std::string RandomBytes(int64_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(static_cast<size_t>(size), '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

std::string AppBytes() { return testfiles::ReadBytes(AppExe()); }

// The digest is passed apart from the exe, so a test can publish one that does not match.
void PublishUpdater(const std::string& exeBytes, const std::string& digestText,
                    const std::string& configBytes) {
  const std::string folder = "KeVindoran/UpdateSelf_KEVD/";
  itest::PutWwwFile(folder + "md5.txt", digestText);
  itest::PutWwwFile(folder + "AutoupdateVindoran.exe", exeBytes);
  itest::PutWwwFile(folder + "config.ini", configBytes);
}

void PublishShippedUpdater() {
  const std::string app = AppBytes();
  PublishUpdater(app, Md5Hex(app), "[Config]\r\nFullScreen=0\r\n");
}

InstallFolder::InstallFolder(const std::wstring& name, const std::wstring& root)
    : path_(root + L"\\" + name) {
  // Comes before the removal because Windows does not delete the exe of a running process.
  uidriver::KillAllIn(path_);  // left by an earlier run that was killed
  ::CreateDirectoryW(root.c_str(), nullptr);
  testfiles::RemoveTree(path_);
  // Creation also fails if the folder still exists, so a tree that could not be removed ends the
  // test instead of leaking old files into it.
  if (!::CreateDirectoryW(path_.c_str(), nullptr))
    throw std::runtime_error("cannot create the install folder");
  // A fresh install has accepted no signed release yet.
  ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, update::kReleasesKey,
                       update::ReleaseValueName(path_).c_str());
  // Overwrites the served updater, so a test that wants another one must publish it after
  // constructing the folder.
  PublishShippedUpdater();
}

// Ends the processes but leaves the files, which stay until a folder of the same name is
// constructed again.
InstallFolder::~InstallFolder() { uidriver::KillAllIn(path_); }

std::vector<DWORD> InstallFolder::Processes(const std::wstring& name) const {
  return uidriver::FindProcesses(File(name));
}

std::optional<DWORD> InstallFolder::WaitForProcess(const std::wstring& name,
                                                   DWORD timeoutMs) const {
  std::optional<DWORD> found;
  uidriver::WaitUntil(
      [&] {
        auto pids = Processes(name);
        if (!pids.empty()) found = pids.front();
        return found.has_value();
      },
      timeoutMs);
  return found;
}

void InstallFolder::PutApp(const std::wstring& asName, const std::wstring& exe) const {
  // When `asName` is already AutoupdateVindoran.exe, the second copy simply overwrites the first.
  for (const std::wstring& name : {asName, std::wstring(L"AutoupdateVindoran.exe")})
    if (!::CopyFileW(exe.c_str(), File(name).c_str(), FALSE))
      throw std::runtime_error("cannot copy the exe under test");
}

// CopyFileW creates no folders: for a name like bin\Game.exe, bin must exist already or this
// throws.
void InstallFolder::PutGame(const std::wstring& relativeName) const {
  if (!::CopyFileW(EnvPath("VD_GAME_STUB").c_str(), File(relativeName).c_str(), FALSE))
    throw std::runtime_error("cannot copy the game stand-in");
}

std::optional<std::wstring> InstallFolder::WaitForGameStart(DWORD timeoutMs) const {
  // The stand-in renames its record into place once written: seen is whole.
  if (!uidriver::WaitUntil([&] { return Exists(L"game_started.txt"); }, timeoutMs))
    return std::nullopt;
  const std::string record = Read(L"game_started.txt");
  // The record is raw wide characters without a terminator being needed: 20 bytes give 10
  // characters where wchar_t is 2 bytes.
  return std::wstring(reinterpret_cast<const wchar_t*>(record.data()),
                      record.size() / sizeof(wchar_t));
}

void InstallFolder::Write(const std::wstring& name, const std::string& bytes) const {
  if (!testfiles::WriteBytes(File(name), bytes))
    throw std::runtime_error("cannot write a file of the install folder");
}

std::string InstallFolder::Read(const std::wstring& name) const {
  return testfiles::ReadBytes(File(name));
}

bool InstallFolder::Exists(const std::wstring& name) const {
  return ::GetFileAttributesW(File(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool InstallFolder::IsReadOnly(const std::wstring& name) const {
  const DWORD attributes = ::GetFileAttributesW(File(name).c_str());
  // The failure value has every bit set, so without the first test a missing file would pass for a
  // read-only one.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// DeleteFileW refuses a read-only file, so the attribute is cleared first. Results are ignored, so
// removing an absent file is fine.
void InstallFolder::Remove(const std::wstring& name) const {
  ::SetFileAttributesW(File(name).c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(File(name).c_str());
}

uidriver::Process InstallFolder::Start(const std::wstring& exeName, const std::wstring& arguments,
                                       const std::wstring& currentDir) const {
  return uidriver::Start(File(exeName), arguments, currentDir.empty() ? path_ : currentDir);
}

// Takes the updater through a one-file update from version 4 to 5 and returns once the success
// text shows. The checks are EXPECTs, so the process is returned even if one of them failed.
uidriver::Process StartUnlocked(const InstallFolder& folder, const std::string& gameFile) {
  PublishGame("enter", {{"ZuvazododoVu.ini", "/",
                         GameSettings("enter", 5, "GameFile=" + gameFile + "\r\n")}});
  folder.PutApp(L"AutoupdateVindoran.bin");
  // The local settings name a different program from the published ones, so starting `gameFile`
  // later shows that the updated settings are in use.
  folder.PutSettings(GameSettings("enter", 4, "GameFile=NotTheGame.exe\r\n"));
  uidriver::Process app = folder.Start(L"AutoupdateVindoran.bin");
  HWND window = WaitForMainWindow(app.Pid());
  Dialog notice = WaitForDialog(app.Pid(), 30000);
  EXPECT_EQ(notice.text.rfind(L"Phát hiện có phiên bản mới\nSố file cần cập nhật: 1\n", 0), 0u);
  EXPECT_TRUE(Answer(notice, uidriver::Button::kOk));
  EXPECT_TRUE(uidriver::WaitUntil(
      [&] { return LabelText(window, ui::LabelId::TextAllProgress) == SuccessText(4, 5); }, 30000));
  return app;
}

HWND WaitForMainWindow(DWORD pid, DWORD timeoutMs) {
  auto window = uidriver::WaitForCaption(pid, L"AutoUpdate Game", timeoutMs);
  return window ? window->hwnd : nullptr;
}

std::wstring LabelText(HWND mainWindow, ui::LabelId id) {
  return uidriver::ControlText(uidriver::FindChild(mainWindow, ui::DesignOf(id).controlId));
}

void ExpectFinalText(HWND mainWindow, const std::wstring& expected, DWORD timeoutMs) {
  std::wstring text;
  uidriver::WaitUntil(
      [&] {
        text = LabelText(mainWindow, ui::LabelId::TextAllProgress);
        return text == expected;
      },
      timeoutMs);
  // `text` lives outside the lambda so that after a timeout the failure shows the last text seen.
  EXPECT_EQ(text, expected);
}

std::wstring SuccessText(int from, int to) {
  return L"Cập nhật thành công từ phiên bản [" + std::to_wstring(from) + L"] lên phiên bản [" +
         std::to_wstring(to) + L"], hãy nhấn [Vào Game] để bắt đầu";
}

int BarPosition(HWND mainWindow, int controlId) {
  // Starts at 0, so a call that fails without writing a result reads as an empty bar.
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(uidriver::FindChild(mainWindow, controlId), WM_USER + 8 /* PBM_GETPOS */, 0,
                        0, SMTO_ABORTIFHUNG, 2000, &result);
  return static_cast<int>(result);
}

int WindowDpi(HWND mainWindow) {
  // Asked from here, another process's per-monitor dpi reads as this one's.
  RECT client{};
  ::GetClientRect(mainWindow, &client);
  // Derives the scale from the client width: one 1.5 times the design width gives 144. A zero
  // width, as after a failed call, falls back to 96.
  return client.right > 0 ? ::MulDiv(client.right, 96, ui::kFormWidth) : 96;
}

void ClickPicture(HWND mainWindow, ui::PictureId id, bool doubleClick) {
  const ui::DesignRect& r = ui::DesignOf(id).rect;
  const int dpi = WindowDpi(mainWindow);
  // The centre is found in 96-dpi design units and then scaled: left 100 and width 50 at 144 dpi
  // give 125 * 144 / 96 = 187.5, which MulDiv rounds to 188.
  const int x = ::MulDiv(r.left + r.width / 2, dpi, 96),
            y = ::MulDiv(r.top + r.height / 2, dpi, 96);
  if (doubleClick)
    uidriver::DoubleClickAt(mainWindow, x, y);
  else
    uidriver::ClickAt(mainWindow, x, y);
}

Dialog WaitForDialog(DWORD pid, DWORD timeoutMs) {
  auto dialog = uidriver::WaitForDialog(pid, timeoutMs);
  if (!dialog) return {};
  // A busy machine can show the box before its text reads back: every box
  // of the updater has one.
  std::wstring text;
  uidriver::WaitUntil(
      [&] {
        text = uidriver::DialogText(dialog->hwnd);
        // A box that closes meanwhile ends the wait too, leaving the text possibly empty. This
        // wait comes on top of `timeoutMs`.
        return !text.empty() || !::IsWindow(dialog->hwnd);
      },
      10000);
  return {dialog->hwnd, text};
}

Dialog WaitForUpdateNotice(DWORD pid, int files) {
  Dialog notice = WaitForDialog(pid, 60000);
  // rfind from position 0 is a prefix test, and the newline after the count keeps an expected 1
  // from matching 12.
  EXPECT_EQ(notice.text.rfind(L"Phát hiện có phiên bản mới\nSố file cần cập nhật: " +
                                  std::to_wstring(files) + L"\n",
                              0),
            0u)
      << win::WideToUtf8(notice.text);
  return notice;
}

// Waits for the box to be gone, so that a following WaitForDialog cannot pick up the same one
// again.
bool Answer(const Dialog& dialog, uidriver::Button button) {
  return uidriver::AnswerDialog(dialog.hwnd, button) &&
         uidriver::WaitUntil([&] { return !::IsWindow(dialog.hwnd); }, 10000);
}

bool ClickPictureUntil(HWND mainWindow, DWORD pid, ui::PictureId id,
                       const std::function<bool()>& taken, DWORD timeoutMs) {
  // Wine can hand the focus back late after a box has closed; its focus
  // change cancels the mode (the capture ends) between a posted press and
  // its release, which is then no click. A player would click again too.
  constexpr DWORD kAttemptMs = 8000;
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  // An open dialog or a closed main window also counts as the click having worked. Earlier boxes
  // must therefore be answered first, and a true result does not tell which of the three happened.
  const auto seen = [&] { return taken() || uidriver::OpenDialog(pid) || !::IsWindow(mainWindow); };
  for (;;) {
    ClickPicture(mainWindow, id);
    const ULONGLONG now = ::GetTickCount64();
    // The times are unsigned, so subtracting past the deadline would wrap to a huge wait.
    const ULONGLONG left = deadline > now ? deadline - now : 0;
    // With a timeout of 10000 the first click gets up to 8000 ms and a second one the 2000 or so
    // left. Even a timeout of 0 clicks once.
    if (uidriver::WaitUntil(seen, static_cast<DWORD>(std::min<ULONGLONG>(kAttemptMs, left))))
      return true;
    if (::GetTickCount64() >= deadline) return false;
  }
}

Dialog ClickForDialog(HWND mainWindow, DWORD pid, ui::PictureId id, DWORD timeoutMs) {
  // With `taken` constantly false, only a dialog or the window's end stops the clicking. In the
  // latter case the wait below can run its full time and return an empty Dialog.
  if (!ClickPictureUntil(
          mainWindow, pid, id, [] { return false; }, timeoutMs))
    return {};
  return WaitForDialog(pid, timeoutMs);
}

void Screenshot(HWND window, const std::wstring& name) {
  const char* dir = std::getenv("VD_SCREENSHOT_DIR");
  // Without the variable, screenshots are off and the call does nothing.
  if (!dir) return;
  // What the window holds, not a moment of it half painted.
  uidriver::WaitForPainted(window);
  std::wstring folder = WindowsPath(dir);
  ::CreateDirectoryW(folder.c_str(), nullptr);
  uidriver::SaveWindowPng(window, folder + L"\\" + name + L".png");
}

}  // namespace e2e
