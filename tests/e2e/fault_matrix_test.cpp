// Faults and hostile data during a game update run. Every row ends with the
// same checks: each file that existed before is whole, in its old or its new
// version; nothing outside the install folder changed; the user was told;
// and once the fault is gone a run brings every file to the server's
// version and leaves no temporary file behind.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dialogs.h"
#include "install_folder.h"
#include "processes.h"
#include "servers.h"
#include "test_files.h"
#include "waiting.h"
#include "win/handles.h"
#include "win/strings.h"

namespace e2e {
namespace {

constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";
const std::wstring kIncompletePrefix = L"Cập nhật chưa hoàn tất: ";

using testfiles::ReadTree;
using testfiles::Tree;

// The entries of one folder, by name.
std::set<std::wstring> Names(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW entry;
  win::FindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
  if (find) do
      names.insert(entry.cFileName);
    while (::FindNextFileW(find.get(), &entry));
  return names;
}

bool IsTemporary(const std::wstring& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, L".tmp") == 0;
}

std::wstring Windows(const std::string& relative) {
  std::wstring path = win::Utf8ToWide(relative);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

class FaultMatrix : public ::testing::Test {
 protected:
  explicit FaultMatrix(const std::wstring& root = L"C:\\vdtest")
      : folder_(L"faults_" + TestName(), root), server_("faults_" + win::WideToUtf8(TestName())) {}

  static std::wstring TestName() {
    return win::Utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // An install at version 1 with old versions of `release`'s files, a file
  // of the player's own, and the updater.
  void Install(const std::vector<GameFile>& release) {
    release_ = release;
    folder_.PutApp(kWorkingCopy);
    folder_.PutSettings(GameSettings(server_, 1));
    folder_.Write(L"players_own.txt", "the player's own notes");
    for (const GameFile& f : release) {
      const std::wstring path = Windows(f.path.substr(1) + f.name);
      const size_t slash = path.find_last_of(L'\\');
      if (slash != std::wstring::npos)
        ::SHCreateDirectoryExW(nullptr, folder_.File(path.substr(0, slash)).c_str(), nullptr);
      folder_.Write(path, "old " + f.name);
    }
    outside_ = Names(Parent());
  }

  std::wstring Parent() const {
    return folder_.path().substr(0, folder_.path().find_last_of(L'\\'));
  }

  struct Run {
    std::vector<std::wstring> messages;  // every box, in order
    std::wstring finalText;
  };

  // Starts the working copy and answers every box with OK until the run
  // shows its closing text.
  Run RunToTheEnd() {
    Run run;
    uidriver::Process app = folder_.Start(kWorkingCopy);
    HWND window = WaitForMainWindow(app.Pid());
    EXPECT_TRUE(window);
    if (!window) return run;
    uidriver::WaitUntil(
        [&] {
          Dialog box = WaitForDialog(app.Pid(), 0);
          if (box.hwnd) {
            run.messages.push_back(box.text);
            EXPECT_TRUE(Answer(box, uidriver::Button::kOk)) << win::WideToUtf8(box.text);
            return false;
          }
          run.finalText = LabelText(window, ui::LabelId::TextAllProgress);
          return run.finalText.find(L"hãy nhấn") != std::wstring::npos ||
                 run.finalText.find(L"Hãy nhấn") != std::wstring::npos;
        },
        120000);
    app.Kill();
    return run;
  }

  // Starts the working copy, answers the notice, and ends the process the
  // hard way (the nearest stand-in for a power cut) once `moment` holds.
  void KillWhen(const std::function<bool(HWND window)>& moment) {
    uidriver::Process app = folder_.Start(kWorkingCopy);
    HWND window = WaitForMainWindow(app.Pid());
    ASSERT_TRUE(window);
    Dialog notice = WaitForDialog(app.Pid(), 30000);
    ASSERT_TRUE(notice.hwnd);
    uidriver::AnswerDialog(notice.hwnd, uidriver::Button::kOk);
    EXPECT_TRUE(uidriver::WaitUntil([&] { return moment(window); }, 60000, 5));
    app.Kill();
  }

  // Each file of `before` is whole in its old version or in the server's;
  // the folder beside the install holds what it held.
  void ExpectNothingLost(const Tree& before) {
    const Tree now = ReadTree(folder_.path());
    for (const auto& [path, old] : before) {
      if (IsTemporary(path)) continue;  // an ended run's, not the player's
      auto found = now.find(path);
      ASSERT_NE(found, now.end()) << "lost: " << win::WideToUtf8(path);
      bool isNew = false;
      for (const GameFile& f : release_)
        isNew = isNew || (Windows(f.path.substr(1) + f.name) == path && found->second == f.bytes);
      EXPECT_TRUE(found->second == old || isNew) << "damaged: " << win::WideToUtf8(path);
    }
    EXPECT_EQ(Names(Parent()), outside_);
  }

  // The release with a.pak's link on the fault server's `faultFolder`
  // (its body broken there), b.pak served as it is.
  void PublishFaultyAlpha(const std::wstring& faultFolder) {
    PublishGame(server_, {release_[1]},
                "\"a.pak\": {\"link\": \"" + win::WideToUtf8(itest::FaultUrl(faultFolder)) +
                    "\", \"checkType\": \"md5\", \"fileSize\": 5000, \"md5\": \"" +
                    Md5Hex(release_[0].bytes) + "\", \"path\": \"/\"}");
  }

  // With the clean release published, a run reaches the new version and
  // leaves every file as the server has it and no temporary file.
  void ExpectConvergence() {
    PublishGame(server_, release_);
    const Run run = RunToTheEnd();
    // Either the notice and the downloads, or, when the faulty run already
    // brought every file, nothing to do.
    const bool downloaded = !run.messages.empty();
    EXPECT_TRUE(run.messages.size() <= 1 &&
                (!downloaded || run.messages[0].rfind(L"Phát hiện có phiên bản mới", 0) == 0))
        << win::WideToUtf8(run.messages.empty() ? L"" : run.messages.back());
    EXPECT_EQ(run.finalText,
              downloaded ? L"Cập nhật phiên bản mới nhất [1] hãy nhấn [Vào Game] để bắt đầu"
                         : L"Game đã ở phiên bản mới nhất [1], hãy nhấn [Vào Game] để bắt đầu");
    const Tree now = ReadTree(folder_.path());
    for (const GameFile& f : release_)
      EXPECT_TRUE(now.count(Windows(f.path.substr(1) + f.name)) &&
                  now.at(Windows(f.path.substr(1) + f.name)) == f.bytes)
          << f.name;
    for (const auto& entry : now)
      EXPECT_FALSE(IsTemporary(entry.first)) << "left behind: " << win::WideToUtf8(entry.first);
    EXPECT_EQ(now.at(L"players_own.txt"), "the player's own notes");
  }

  InstallFolder folder_;
  std::string server_;
  std::vector<GameFile> release_;
  std::set<std::wstring> outside_;
};

TEST_F(FaultMatrix, TheServerStopsMidBody) {
  Install({{"a.pak", "/", std::string(5000, 'a')}, {"b.pak", "/data/", "new bravo"}});
  // a.pak from a server that resets the connection halfway through.
  PublishFaultyAlpha(L"/drop/5000/");
  const Tree before = ReadTree(folder_.path());
  const Run run = RunToTheEnd();
  ASSERT_EQ(run.messages.size(), 2u);
  EXPECT_EQ(run.messages[1].rfind(L"Lỗi tải file: ", 0), 0u) << win::WideToUtf8(run.messages[1]);
  EXPECT_EQ(run.finalText.rfind(kIncompletePrefix + L"1 ", 0), 0u)
      << win::WideToUtf8(run.finalText);
  EXPECT_EQ(folder_.Read(L"a.pak"), "old a.pak");
  ExpectNothingLost(before);
  ExpectConvergence();
}

// A game file whose body never ends: the download stops just past the
// announced length, the old file stays, and the run goes on to its end.
TEST_F(FaultMatrix, AGameFileWithoutEnd) {
  Install({{"a.pak", "/", std::string(5000, 'a')}, {"b.pak", "/data/", "new bravo"}});
  PublishFaultyAlpha(L"/endless/5000/");
  const Tree before = ReadTree(folder_.path());
  const Run run = RunToTheEnd();
  ASSERT_EQ(run.messages.size(), 2u);
  const std::wstring wrongSize =
      L"Lỗi: Kích thước file tải về không đúng\nMong đợi: 5000 bytes\nThực tế: ";
  ASSERT_EQ(run.messages[1].rfind(wrongSize, 0), 0u) << win::WideToUtf8(run.messages[1]);
  // Stopped within one read (1 MiB at most) of the announced length.
  EXPECT_LE(std::stoll(run.messages[1].substr(wrongSize.size())), 5000 + (1 << 20));
  EXPECT_EQ(run.finalText.rfind(kIncompletePrefix + L"1 ", 0), 0u)
      << win::WideToUtf8(run.finalText);
  EXPECT_EQ(folder_.Read(L"a.pak"), "old a.pak");
  EXPECT_EQ(folder_.Read(L"data\\b.pak"), "new bravo");
  ExpectNothingLost(before);
  ExpectConvergence();
}

TEST_F(FaultMatrix, TheUpdaterIsEndedMidDownload) {
  server_ = "demo/" + server_;  // nginx paces this folder: the transfer takes a while
  Install({{"a.pak", "/", std::string(60 * 1048576, 'a')}, {"b.pak", "/", "new bravo"}});
  PublishGame(server_, release_);
  const Tree before = ReadTree(folder_.path());
  KillWhen([&](HWND) { return folder_.Exists(L"a.pak.tmp"); });
  ExpectNothingLost(before);
  ExpectConvergence();
}

TEST_F(FaultMatrix, TargetsThatMayNotBeReplacedStay) {
  Install(
      {{"a.pak", "/", "new alpha"}, {"b.pak", "/", "new bravo"}, {"c.pak", "/", "new charlie"}});
  ::SetFileAttributesW(folder_.File(L"a.pak").c_str(), FILE_ATTRIBUTE_READONLY);
  win::FileHandle held(::CreateFileW(folder_.File(L"b.pak").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  // An entry whose place is taken by a folder of the player's.
  ::CreateDirectoryW(folder_.File(L"maps").c_str(), nullptr);
  folder_.Write(L"maps\\forest.map", "a map of the player's");
  PublishGame(server_, {release_[0], release_[1], release_[2], {"maps", "/", "not a folder"}});
  const Tree before = ReadTree(folder_.path());

  const Run run = RunToTheEnd();
  std::vector<std::wstring> refused;
  for (const wchar_t* name : {L"a.pak", L"b.pak", L"maps"})
    refused.push_back(L"Lỗi: Không thể xóa file cũ: " + folder_.File(name));
  ASSERT_EQ(run.messages.size(), 4u);
  EXPECT_EQ(std::vector<std::wstring>(run.messages.begin() + 1, run.messages.end()), refused);
  EXPECT_EQ(run.finalText.rfind(kIncompletePrefix + L"3 ", 0), 0u)
      << win::WideToUtf8(run.finalText);
  EXPECT_EQ(folder_.Read(L"c.pak"), "new charlie");
  ExpectNothingLost(before);

  held.reset();
  ::SetFileAttributesW(folder_.File(L"a.pak").c_str(), FILE_ATTRIBUTE_NORMAL);
  ExpectConvergence();
  EXPECT_EQ(folder_.Read(L"maps\\forest.map"), "a map of the player's");
}

// The install on a small disk of its own (VD_SMALL_DISK, a tmpfs the test
// command mounts) that a large file cannot fit on.
class FaultMatrixSmallDisk : public FaultMatrix {
 protected:
  FaultMatrixSmallDisk() : FaultMatrix(SmallDisk()) {}
  static std::wstring SmallDisk() {
    const char* disk = std::getenv("VD_SMALL_DISK");
    return disk ? win::Utf8ToWide(disk) : L"C:\\vdtest";
  }
};

// The manifest gives the small size: the run sees room enough, and it is the
// disk that refuses the server's larger file.
TEST_F(FaultMatrixSmallDisk, TheDiskRefusesTheWrite) {
  if (!std::getenv("VD_SMALL_DISK")) GTEST_SKIP() << "no small disk was mounted for this run";
  Install({{"a.pak", "/", "new alpha"}});
  GameFile larger = release_[0];
  larger.servedBytes = std::string(64 * 1048576, 'a');
  PublishGame(server_, {larger});
  const Tree before = ReadTree(folder_.path());
  const Run run = RunToTheEnd();
  ASSERT_EQ(run.messages.size(), 2u);
  EXPECT_EQ(run.messages[1].rfind(L"Lỗi tải file: ", 0), 0u) << win::WideToUtf8(run.messages[1]);
  EXPECT_EQ(run.finalText.rfind(kIncompletePrefix + L"1 ", 0), 0u);
  EXPECT_FALSE(folder_.Exists(L"a.pak.tmp"));
  ExpectNothingLost(before);
  ExpectConvergence();
}

// A release larger than the disk's free room: one message says so, nothing
// is fetched, the run ends incomplete with the buttons free for another try.
TEST_F(FaultMatrixSmallDisk, AReleaseThatCannotFitIsNotFetched) {
  if (!std::getenv("VD_SMALL_DISK")) GTEST_SKIP() << "no small disk was mounted for this run";
  Install({{"a.pak", "/", "new alpha"}});
  PublishGame(server_, {{"a.pak", "/", std::string(64 * 1048576, 'a')}});
  const Tree before = ReadTree(folder_.path());
  const int64_t served = itest::BodyBytesServed("/" + server_ + "/a.pak");
  const Run run = RunToTheEnd();
  ASSERT_EQ(run.messages.size(), 1u);
  const std::wstring noRoom =
      L"Lỗi: Ổ đĩa không đủ chỗ trống để cập nhật\nCần: 64.0 MB\nCòn trống: ";
  EXPECT_EQ(run.messages[0].rfind(noRoom, 0), 0u) << win::WideToUtf8(run.messages[0]);
  EXPECT_EQ(run.finalText.rfind(kIncompletePrefix + L"1 ", 0), 0u)
      << win::WideToUtf8(run.finalText);
  EXPECT_EQ(itest::BodyBytesServed("/" + server_ + "/a.pak"), served);
  EXPECT_EQ(ReadTree(folder_.path()), before);
  ExpectConvergence();
}

// The self-update never leaves a launcher in place that does not carry the
// published digest, not even for a moment: ended right after the new
// launcher's download, the old launcher is still there.
TEST_F(FaultMatrix, ASelfUpdateEndedAfterTheLauncherDownloadLeavesTheOldLauncher) {
  Install({{"a.pak", "/", "new alpha"}});
  const std::string next = testfiles::ReadBytes(EnvPath("VD_NEXT_EXE"));
  PublishUpdater(next, Md5Hex("not the published build"), "[Client]\r\nWidth=800\r\n");
  PublishGame(server_, release_);
  uidriver::Process app = folder_.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  ASSERT_TRUE(window);
  EXPECT_TRUE(uidriver::WaitUntil(
      [&] {
        return LabelText(window, ui::LabelId::TextAllProgress) ==
               L"Đã tải xong AutoupdateVindoran.exe mới...";
      },
      60000, 5));
  app.Kill();
  EXPECT_TRUE(folder_.Read(L"AutoupdateVindoran.exe") == AppBytes());
  EXPECT_FALSE(folder_.Exists(L"AutoupdateVindoran.exe.tmp"));
}

}  // namespace
}  // namespace e2e
