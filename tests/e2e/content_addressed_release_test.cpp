// A release published by the publisher's kit in its content-addressed layout
// (publish --objects) while a player's run of the last one is under way: the
// run lands the release it started with, whole, and the next start brings the
// new one.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "install_folder.h"
#include "processes.h"
#include "test_files.h"
#include "waiting.h"
#include "win/strings.h"

namespace e2e {
namespace {

constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";
const std::string kServer = "objects_midrun";

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct KitRun {
  int exitCode;
  std::string output;
};

// Runs the kit (VD_KIT) on the host; its exit code (-1 when it did not end
// within two minutes) and what it printed. Wine starts a Unix program through `start /unix`,
// which neither waits for it nor keeps quoting, so the command goes into a
// script that writes the exit code last.
KitRun RunKitOnHost(const std::string& run, const std::vector<std::string>& arguments) {
  const std::string folder = std::string(std::getenv("VD_WWW")) + "/../kit_runs";
  const std::wstring windowsFolder = EnvPath("VD_WWW") + L"\\..\\kit_runs";
  ::CreateDirectoryW(windowsFolder.c_str(), nullptr);
  const std::wstring done = windowsFolder + L"\\" + win::Utf8ToWide(run) + L".done";
  ::DeleteFileW(done.c_str());
  std::string command = "python3 " + ShellQuoted(std::getenv("VD_KIT"));
  for (const std::string& argument : arguments) command += " " + ShellQuoted(argument);
  const std::string base = folder + "/" + run;
  const std::string script = command + " >" + ShellQuoted(base + ".log") + " 2>&1\necho $? >" +
                             ShellQuoted(base + ".part") + " && mv " + ShellQuoted(base + ".part") +
                             " " + ShellQuoted(base + ".done") + "\n";
  if (!testfiles::WriteBytes(windowsFolder + L"\\" + win::Utf8ToWide(run) + L".sh", script))
    return {-1, "the script could not be written"};
  uidriver::Process start = uidriver::Start(L"C:\\windows\\system32\\start.exe",
                                            L"/unix /bin/sh " + win::Utf8ToWide(base + ".sh"));
  start.WaitExit(30000);
  const bool ended = uidriver::WaitUntil(
      [&] { return ::GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 120000);
  const std::string output =
      testfiles::ReadBytes(windowsFolder + L"\\" + win::Utf8ToWide(run) + L".log");
  return {ended ? std::atoi(testfiles::ReadBytes(done).c_str()) : -1, output};
}

struct Release {
  int version;
  std::string alpha, bravo;
};

// The release's files in the game folder www/objects_midrun/game/, laid out
// as in an install folder, published in the content-addressed layout.
void Publish(const Release& r) {
  const std::wstring server = EnvPath("VD_WWW") + L"\\" + win::Utf8ToWide(kServer);
  const std::wstring game = server + L"\\game\\";
  ::CreateDirectoryW(server.c_str(), nullptr);
  ::CreateDirectoryW(game.c_str(), nullptr);
  ::CreateDirectoryW((game + L"data").c_str(), nullptr);
  ASSERT_TRUE(testfiles::WriteBytes(game + L"a.pak", r.alpha));
  ASSERT_TRUE(testfiles::WriteBytes(game + L"data\\b.pak", r.bravo));
  ASSERT_TRUE(testfiles::WriteBytes(game + L"ZuvazododoVu.ini",
                                    GameSettings(kServer + "/game", r.version)));
  const std::string gameFolder = std::string(std::getenv("VD_WWW")) + "/" + kServer + "/game";
  const KitRun published = RunKitOnHost("publish_" + std::to_string(r.version),
                                        {"publish", "--objects", "--game-folder", gameFolder,
                                         "--base-url", WwwBase() + kServer + "/game/"});
  ASSERT_EQ(published.exitCode, 0) << published.output;
}

// Starts the updater, waits for its notice of three files to update (the
// manifest read), calls `meanwhile`, then lets the run go on to its end.
void RunUpdate(InstallFolder& folder, int from, int to, const std::function<void()>& meanwhile) {
  uidriver::Process app = folder.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  Dialog notice = WaitForUpdateNotice(app.Pid(), 3);
  meanwhile();
  ASSERT_TRUE(Answer(notice, uidriver::Button::kOk));
  ExpectFinalText(window, SuccessText(from, to));
  app.Kill();
}

TEST(ContentAddressedRelease, APublishDuringARunLandsNothingMixedAndTheNextStartBringsIt) {
  const Release first{11, RandomBytes(300000, 1), "bravo of release 11"};
  const Release second{12, RandomBytes(300000, 2), "bravo of release 12"};
  // Objects of an earlier run would be found again, not written.
  testfiles::RemoveTree(EnvPath("VD_WWW") + L"\\" + win::Utf8ToWide(kServer));
  Publish(first);
  InstallFolder folder(L"objects_midrun");
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings(kServer + "/game", 10));

  RunUpdate(folder, 10, 11, [&] { Publish(second); });
  EXPECT_TRUE(folder.Read(L"a.pak") == first.alpha);
  EXPECT_EQ(folder.Read(L"data\\b.pak"), first.bravo);

  RunUpdate(folder, 11, 12, [] {});
  EXPECT_TRUE(folder.Read(L"a.pak") == second.alpha);
  EXPECT_EQ(folder.Read(L"data\\b.pak"), second.bravo);
}

}  // namespace
}  // namespace e2e
