// The self-update in-process, followed by the game update run as the
// window runs them, against nginx and real files: what the runs tell their
// display, call by call and in order, and the files they leave. Rows that
// restart into a new launcher or roll back end the process, so they are
// driven with the real exe instead.
#include "update/self_update.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "digests.h"
#include "recording_display.h"
#include "run_folder.h"
#include "servers.h"
#include "signed_files.h"
#include "signing_key.h"
#include "update/game_update_run.h"
#include "update/release_check.h"
#include "update/release_store.h"
#include "win/files.h"
#include "win/strings.h"

namespace {

using itest::NginxUrl;
using Calls = std::vector<std::wstring>;

const std::string kInstalled = "the installed launcher";
const std::string kNext = "the next launcher";
const std::string kLocalConfig = "[Client]\r\nWidth=1600\r\n";
const std::string kServerConfig = "[Client]\r\nWidth=800\r\n";
const std::wstring kChecking = L"status: Đang kiểm tra chương trình Tự Động Cập Nhật...";
const std::wstring kNewVersion =
    L"self: Chương trình Tự Động Cập Nhật có phiên bản mới, tiến hành tải về...";
const std::wstring kRefused = L" Bản cập nhật này đã bị từ chối.";
const Calls kGameCurrent = {L"check: Đang kiểm tra các file cần cập nhật...",
                            L"status: Đang kiểm tra: a.pak", L"up to date, refused 0"};
const Calls kGameUpdated = {
    L"check: Đang kiểm tra các file cần cập nhật...",
    L"status: Đang kiểm tra: a.pak",
    L"notice: Phát hiện có phiên bản mới\nSố file cần cập nhật: 1\nDung lượng cần tải: 9 Byte\n"
    L"Chương trình sẽ đóng toàn bộ game Sorvalen đang chạy trên máy để tiến hành cập nhật!",
    L"downloads: Số file đã tải: 0/1",
    L"status: Đang tải: a.pak",
    L"done: Số file đã tải: 1/1 1/1 failed 0",
};

std::wstring NotInRelease(const std::wstring& name) {
  return L"message: Lỗi: Tệp " + name + L" trên server không khớp với bản phát hành đã ký." +
         kRefused;
}

Calls Then(Calls first, const Calls& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The manifest of a release whose a.pak is `alpha`, served from self_runs/<folder>/.
std::string GameManifest(const std::string& folder, const std::string& alpha) {
  return "{\"file2Update\": {\"a.pak\": {\"link\": \"" +
         win::WideToUtf8(NginxUrl(L"/self_runs/" + win::Utf8ToWide(folder) + L"/")) +
         "\", \"checkType\": \"md5\", \"fileSize\": " + std::to_string(alpha.size()) +
         ", \"md5\": \"" + testfiles::Md5Hex(alpha) + "\", \"sha256\": \"" +
         testfiles::Sha256Hex(alpha) + "\", \"path\": \"/\"}}}";
}

// An install whose launcher is kInstalled, with its own config.ini and an
// old a.pak; the server's game release has a.pak as "new alpha", which the
// install may already hold.
class SelfUpdateRunTest : public ::testing::Test {
 protected:
  SelfUpdateRunTest() {
    Install();
    itest::PutWwwFile("self_runs/new/a.pak", "new alpha");
    itest::PutWwwFile("self_runs/old/a.pak", "old alpha");
    // A run that went wrong may roll back by copying the running program
    // (this test) over the launcher and then start it: such a copy runs no
    // test, and the run's "end" shows in its calls.
    ::SetEnvironmentVariableW(L"GTEST_FILTER", L"NoTestInAStartedCopy");
  }
  ~SelfUpdateRunTest() override { ::SetEnvironmentVariableW(L"GTEST_FILTER", nullptr); }

  // Also before each row of a table: no row starts from another's leftovers.
  void Install() {
    folder_.Write(L"AutoupdateVindoran.exe", kInstalled);
    folder_.Write(L"config.ini", kLocalConfig);
    folder_.Write(L"a.pak", "old alpha");
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, update::kReleasesKey,
                         update::ReleaseValueName(folder_.path()).c_str());
  }

  // The server's release: the updater `launcher` with its digest and the
  // server's config.ini, the game release of `folder` ("new" or "old"), and
  // the record of `fields` signed by `key` (its files named as served
  // unless `fields` names them already).
  void Publish(const std::string& launcher, const std::string& folder,
               testfiles::RecordFields fields, const testfiles::SigningKey& key) {
    const std::string manifest = GameManifest(folder, folder + " alpha");
    itest::PutWwwFile("self_runs/md5.txt", testfiles::Md5Hex(launcher));
    itest::PutWwwFile("self_runs/AutoupdateVindoran.exe", launcher);
    itest::PutWwwFile("self_runs/config.ini", kServerConfig);
    itest::PutWwwFile("self_runs/downloadconfig.json", manifest);
    if (fields.manifest.sha256.empty()) fields.manifest = itest::Recorded(manifest);
    if (fields.launcher.sha256.empty()) fields.launcher = itest::Recorded(launcher);
    if (fields.config.sha256.empty()) fields.config = itest::Recorded(kServerConfig);
    itest::PutReleaseRecord("self_runs/downloadconfig.json.release", fields, key);
  }

  // As the window's run goes: in signed mode the release record first,
  // then the self-update (from `folderUrl`) and the game update run.
  Calls RunUpdate(const update::Publisher& publisher,
                  const std::wstring& folderUrl = NginxUrl(L"/self_runs/")) {
    itest::RecordingDisplay display;
    goesOn_ = false;
    std::optional<update::ReleaseRecord> release;
    if (publisher.SignedMode()) {
      release = update::AcceptReleaseForRun(publisher, NginxUrl(L"/self_runs/downloadconfig.json"),
                                            L"downloadconfig.json", display);
      if (!release) return display.calls;
    }
    const update::ReleaseRecord* record = release ? &*release : nullptr;
    goesOn_ = update::SelfUpdateRun(folderUrl, record, display, display.Download(),
                                    update::SelfUpdatePauses{0})
                  .Run(1);
    std::wstring manifestText;
    std::vector<ManifestEntry> downloadList;
    update::GameUpdateRun(NginxUrl(L"/self_runs/downloadconfig.json"), L"downloadconfig.json",
                          record, display, display.Download(), manifestText, downloadList,
                          update::GameRunPauses{0, 0, 0, 0, 0, 0})
        .Run(false);
    finalText_ = display.finalText;
    return display.calls;
  }

  std::optional<uint64_t> Highest() const { return update::HighestRelease(folder_.path()); }

  const itest::RunFolder folder_{L"C:\\vdtest_self_runs"};
  const testfiles::SigningKey key_ = testfiles::SigningKey::Generate();
  bool goesOn_ = false;
  std::wstring finalText_;
};

TEST_F(SelfUpdateRunTest, EqualDigestsGoOnToTheGameUpdateRun) {
  Publish(kInstalled, "new", itest::FreshRecord(1), key_);
  folder_.Write(L"a.pak", "new alpha");
  EXPECT_EQ(RunUpdate(update::Publisher()), Then({kChecking}, kGameCurrent));
  EXPECT_TRUE(goesOn_);
  EXPECT_EQ(finalText_, L"Game đã ở phiên bản mới nhất [1], hãy nhấn [Vào Game] để bắt đầu");
  EXPECT_TRUE(folder_.Read(L"AutoupdateVindoran.exe") == kInstalled) << "the launcher was replaced";
  EXPECT_EQ(folder_.Read(L"config.ini"), kLocalConfig);
  EXPECT_FALSE(Highest()) << "unsigned mode keeps no release number";
}

// In signed mode a release is taken only as its record says: the record
// must carry a trusted signature, name this channel, be no older than the
// release installed and not expired; then the manifest and the launcher
// must be the ones it names. Whatever is refused replaces nothing and
// leaves the window usable. Rows that replace the launcher restart, so the
// real exe drives them.
TEST_F(SelfUpdateRunTest, OnlyTheReleaseTheRecordDescribesIsTaken) {
  const testfiles::SigningKey stranger = testfiles::SigningKey::Generate();
  const update::Publisher publisher(key_.PublicKeyText());
  const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
  const auto record = [](uint64_t number, auto edit) {
    testfiles::RecordFields fields = itest::FreshRecord(number);
    edit(fields);
    return fields;
  };
  const auto asServed = [](testfiles::RecordFields&) {};
  const std::wstring refusedRelease = L"release refused";
  const Calls launcherRefused =
      Then({kChecking, kNewVersion, NotInRelease(L"AutoupdateVindoran.exe")}, kGameUpdated);
  const struct {
    const char* name;
    std::optional<uint64_t> installed;  // the highest release accepted before
    std::string launcher;               // the server's
    std::string game;                   // the server's game release: "new" or "old"
    testfiles::RecordFields fields;
    const testfiles::SigningKey& signer;
    Calls calls;
    std::string alpha;                                  // a.pak afterwards
    std::optional<uint64_t> highest;                    // afterwards
    std::wstring folderUrl = NginxUrl(L"/self_runs/");  // of the self-update's files
  } rows[] = {
      {"the release, first seen", std::nullopt, kInstalled, "new", record(3, asServed), key_,
       Then({kChecking}, kGameUpdated), "new alpha", 3},
      {"the same release again", 3, kInstalled, "new", record(3, asServed), key_,
       Then({kChecking}, kGameUpdated), "new alpha", 3},
      {"a newer release", 2, kInstalled, "new", record(3, asServed), key_,
       Then({kChecking}, kGameUpdated), "new alpha", 3},
      {"an older release served again",
       3,
       kInstalled,
       "old",
       record(2, asServed),
       key_,
       {L"message: Lỗi: Bản phát hành trên server (số 2) cũ hơn bản đã cài (số 3)." + kRefused,
        refusedRelease},
       "old alpha",
       3},
      {"an expired record",
       std::nullopt,
       kInstalled,
       "new",
       record(3, [now](testfiles::RecordFields& f) { f.expires = now - 60; }),
       key_,
       {L"message: Lỗi: Bản phát hành trên server đã hết hạn." + kRefused, refusedRelease},
       "old alpha",
       std::nullopt},
      {"another channel's record",
       std::nullopt,
       kInstalled,
       "new",
       record(3, [](testfiles::RecordFields& f) { f.channel = "downloadconfig_beta.json"; }),
       key_,
       {L"message: Lỗi: Bản phát hành trên server dành cho downloadconfig_beta.json, không phải "
        L"downloadconfig.json." +
            kRefused,
        refusedRelease},
       "old alpha",
       std::nullopt},
      {"a record signed by another key",
       std::nullopt,
       kInstalled,
       "new",
       record(3, asServed),
       stranger,
       {L"message: Lỗi: Chữ ký số của tệp downloadconfig.json.release không hợp lệ hoặc bị "
        L"thiếu." +
            kRefused,
        refusedRelease},
       "old alpha",
       std::nullopt},
      {"the manifest of another release",
       std::nullopt,
       kInstalled,
       "new",
       record(3,
              [](testfiles::RecordFields& f) {
                f.manifest = itest::Recorded(GameManifest("old", "old alpha"));
              }),
       key_,
       {kChecking, NotInRelease(L"downloadconfig.json"), refusedRelease},
       "old alpha",
       3},
      // The digest file names the served exe, as an attacker would serve it.
      // One of another size is refused on its HEAD; one of the record's size
      // only by its SHA-256, once it is whole.
      {"an exe of another size than the record's", std::nullopt, kNext, "new",
       record(3, [](testfiles::RecordFields& f) { f.launcher = itest::Recorded("another exe"); }),
       key_, launcherRefused, "new alpha", 3},
      {"an exe of the record's size and another digest", std::nullopt, kNext, "new",
       record(3,
              [](testfiles::RecordFields& f) {
                f.launcher = itest::Recorded(std::string(kNext.size(), '#'));
              }),
       key_, launcherRefused, "new alpha", 3},
      // The fault server announces 1000 bytes and sends 16, the very ones
      // the record names: the HEAD alone refuses it, before a byte is written.
      {"an exe announced at another size than its body's", std::nullopt, kInstalled, "new",
       record(
           3,
           [](testfiles::RecordFields& f) { f.launcher = itest::Recorded(itest::Pattern(0, 16)); }),
       key_, launcherRefused, "new alpha", 3, itest::FaultUrl(L"/long/1000/16/")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Install();
    if (row.installed) {
      ASSERT_TRUE(update::StoreRelease(folder_.path(), *row.installed));
    }
    Publish(row.launcher, row.game, row.fields, row.signer);
    EXPECT_EQ(RunUpdate(publisher, row.folderUrl), row.calls);
    EXPECT_TRUE(folder_.Read(L"AutoupdateVindoran.exe") == kInstalled)
        << "the launcher was replaced";
    EXPECT_EQ(folder_.Read(L"config.ini"), kLocalConfig);
    EXPECT_EQ(folder_.Read(L"a.pak"), row.alpha);
    EXPECT_EQ(Highest(), row.highest);
    EXPECT_EQ(testfiles::ReadTree(folder_.root()).size(), 3u) << "no file left behind";
  }
}

// A release installed, then the older one served again: refused, and the
// newer game files stay.
TEST_F(SelfUpdateRunTest, AnOlderReleaseServedAgainLeavesTheNewerOneInstalled) {
  const update::Publisher publisher(key_.PublicKeyText());
  Publish(kInstalled, "new", itest::FreshRecord(8), key_);
  EXPECT_EQ(RunUpdate(publisher), Then({kChecking}, kGameUpdated));
  EXPECT_EQ(folder_.Read(L"a.pak"), "new alpha");
  Publish(kInstalled, "old", itest::FreshRecord(7), key_);
  EXPECT_EQ(
      RunUpdate(publisher),
      (Calls{L"message: Lỗi: Bản phát hành trên server (số 7) cũ hơn bản đã cài (số 8)." + kRefused,
             L"release refused"}));
  EXPECT_EQ(folder_.Read(L"a.pak"), "new alpha");
  EXPECT_EQ(Highest(), 8u);
}

// What changes under its URL with each release (md5.txt, the launcher,
// config.ini, the manifest, the release record) is asked for with every
// cache on the way told to revalidate; the game's files are not. The
// launcher here is no program: the run rolls back once it is in place.
TEST_F(SelfUpdateRunTest, WhatChangesUnderItsUrlAsksTheCachesToRevalidate) {
  for (const bool signedMode : {false, true}) {
    Install();
    Publish("a launcher that is no program", "new", itest::FreshRecord(1), key_);
    const size_t before = itest::RequestsFor("/self_runs/").size();
    RunUpdate(signedMode ? update::Publisher(key_.PublicKeyText()) : update::Publisher());
    // Each request as "METHOD path", apart by whether it asked to revalidate.
    std::set<std::string> revalidated, cacheable;
    const std::vector<std::string> asked = itest::RequestsFor("/self_runs/");
    for (size_t i = before; i < asked.size(); ++i) {
      const std::string& request = asked[i];
      const std::string shown = request.substr(0, request.find(' ', request.find(' ') + 1));
      (request.find(" max-age=0") != std::string::npos ? revalidated : cacheable).insert(shown);
    }
    std::set<std::string> changing = {"GET /self_runs/md5.txt",
                                      "HEAD /self_runs/AutoupdateVindoran.exe",
                                      "GET /self_runs/AutoupdateVindoran.exe",
                                      "HEAD /self_runs/config.ini",
                                      "GET /self_runs/config.ini",
                                      "GET /self_runs/downloadconfig.json"};
    if (signedMode) changing.insert("GET /self_runs/downloadconfig.json.release");
    EXPECT_EQ(revalidated, changing) << signedMode;
    EXPECT_EQ(cacheable,
              (std::set<std::string>{"HEAD /self_runs/new/a.pak", "GET /self_runs/new/a.pak"}))
        << signedMode;
  }
}

// The build's backup key vouches as its first key does.
TEST_F(SelfUpdateRunTest, TheBackupKeyVouchesForARelease) {
  const testfiles::SigningKey first = testfiles::SigningKey::Generate();
  Publish(kInstalled, "new", itest::FreshRecord(4), key_);
  EXPECT_EQ(RunUpdate(update::Publisher(first.PublicKeyText(), key_.PublicKeyText())),
            Then({kChecking}, kGameUpdated));
  EXPECT_EQ(folder_.Read(L"a.pak"), "new alpha");
  EXPECT_EQ(Highest(), 4u);
}

}  // namespace
