// The game update run in-process, against nginx and real files: what the
// run tells its display, call by call and in order, and what it leaves on
// disk.
#include "update/game_update_run.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

#include "digests.h"
#include "recording_display.h"
#include "run_folder.h"
#include "servers.h"
#include "signed_files.h"
#include "signing_key.h"
#include "test_files.h"
#include "transfer/download.h"
#include "transfer/size_text.h"
#include "unix_links.h"
#include "update/release_check.h"
#include "update/room_plan.h"
#include "win/strings.h"

namespace {

using itest::NginxUrl;
using Calls = std::vector<std::wstring>;

const std::wstring kCheck = L"check: Đang kiểm tra các file cần cập nhật...";
const std::wstring kIncomplete2 =
    L"Cập nhật chưa hoàn tất: 2 tệp tin tải về không thành công. Hãy nhấn [Cập nhật lại] để "
    L"thử lại.";

std::wstring Notice(int files, const std::wstring& size) {
  return L"notice: Phát hiện có phiên bản mới\nSố file cần cập nhật: " + std::to_wstring(files) +
         L"\nDung lượng cần tải: " + size +
         L"\nChương trình sẽ đóng toàn bộ game Sorvalen đang chạy trên máy để tiến hành cập "
         L"nhật!";
}

// A manifest member for a file served from www/<folder>/; `name` as the
// JSON text spells it.
std::string Entry(const std::string& folder, const std::string& name, const std::string& path,
                  const std::string& bytes, const std::string& checkType = "fileSize") {
  return "\"" + name + "\": {\"link\": \"" + win::WideToUtf8(NginxUrl(L"/")) + folder +
         "/\", \"checkType\": \"" + checkType +
         "\", \"fileSize\": " + std::to_string(bytes.size()) + ", \"md5\": \"" +
         testfiles::Md5Hex(bytes) + "\", \"path\": \"" + path + "\"}";
}

std::string Manifest(const std::string& members) { return "{\"file2Update\": {" + members + "}}"; }

class GameUpdateRunTest : public ::testing::Test {
 protected:
  explicit GameUpdateRunTest(const std::wstring& root = L"C:\\vdtest_runs") : folder_(root) {}

  // Runs against the manifest served at www/runs/m.json (or `url`), with no pauses.
  Calls Run(bool preferMd5 = false, const std::wstring& url = NginxUrl(L"/runs/m.json")) {
    itest::RecordingDisplay display;
    update::GameUpdateRun(url, L"m.json", nullptr, display, display.Download(), manifestText_,
                          downloadList_, update::GameRunPauses{0, 0, 0, 0, 0, 0})
        .Run(preferMd5);
    finalText_ = display.finalText;
    return display.calls;
  }
  Calls Run(const std::string& members) {
    itest::PutWwwFile("runs/m.json", Manifest(members));
    return Run();
  }
  // In signed mode: `manifest` served with the record of release 1 naming
  // it, signed by a key the run trusts; the record first, as the window runs.
  Calls RunSigned(const std::string& manifest) {
    const testfiles::SigningKey key = testfiles::SigningKey::Generate();
    const update::Publisher publisher(key.PublicKeyText());
    itest::PutWwwFile("runs/m.json", manifest);
    testfiles::RecordFields fields = itest::FreshRecord(1);
    fields.channel = "m.json";
    fields.manifest = itest::Recorded(manifest);
    fields.launcher = fields.config = itest::Recorded("");
    itest::PutReleaseRecord("runs/m.json.release", fields, key);
    itest::RecordingDisplay display;
    const std::optional<update::ReleaseRecord> release =
        update::AcceptReleaseForRun(publisher, NginxUrl(L"/runs/m.json"), L"m.json", display);
    EXPECT_TRUE(release);
    if (!release) return display.calls;
    update::GameUpdateRun(NginxUrl(L"/runs/m.json"), L"m.json", &*release, display,
                          display.Download(), manifestText_, downloadList_,
                          update::GameRunPauses{0, 0, 0, 0, 0, 0})
        .Run(false);
    finalText_ = display.finalText;
    return display.calls;
  }

  const itest::RunFolder folder_;
  std::wstring manifestText_;
  std::vector<ManifestEntry> downloadList_;
  std::wstring finalText_;
};

TEST_F(GameUpdateRunTest, AnEntryOutsideTheFolderIsRefusedAndTheRunEndsIncomplete) {
  folder_.Write(L"ok.txt", "abc");
  EXPECT_EQ(
      Run(Entry("runs", "ok.txt", "/", "abc") + ", " + Entry("runs", "evil.txt", "/../", "abc")),
      (Calls{
          kCheck,
          L"status: Đang kiểm tra: ok.txt",
          L"status: Đang kiểm tra: evil.txt",
          L"message: Lỗi: Danh sách cập nhật có đường dẫn không hợp lệ: evil.txt",
          L"up to date, refused 1",
      }));
  EXPECT_EQ(folder_.Read(L"ok.txt"), "abc");
}

TEST_F(GameUpdateRunTest, AMissingFileIsAnnouncedFetchedAndCounted) {
  itest::PutWwwFile("runs/a.txt", "abc");
  EXPECT_EQ(Run(Entry("runs", "a.txt", "/", "abc")), (Calls{
                                                         kCheck,
                                                         L"status: Đang kiểm tra: a.txt",
                                                         Notice(1, L"3 Byte"),
                                                         L"downloads: Số file đã tải: 0/1",
                                                         L"status: Đang tải: a.txt",
                                                         L"done: Số file đã tải: 1/1 1/1 failed 0",
                                                     }));
  EXPECT_EQ(folder_.Read(L"a.txt"), "abc");
  EXPECT_EQ(finalText_, L"Cập nhật phiên bản mới nhất [1] hãy nhấn [Vào Game] để bắt đầu");
}

// A failed download and a refused entry are both files the run did not bring.
TEST_F(GameUpdateRunTest, FailedDownloadsAndEscapingPathsAreReported) {
  itest::PutWwwFile("failures/good.pak", "good");
  itest::RemoveWwwFile("failures/missing.pak");
  itest::PutWwwFile("failures/evil.txt", "outside");
  EXPECT_EQ(Run(Entry("failures", "good.pak", "/", "good", "md5") + "," +
                Entry("failures", "missing.pak", "/", "gone", "md5") + "," +
                Entry("failures", "evil.txt", "/../", "outside", "md5")),
            (Calls{
                kCheck,
                L"status: Đang kiểm tra: good.pak",
                L"status: Đang kiểm tra: missing.pak",
                L"status: Đang kiểm tra: evil.txt",
                L"message: Lỗi: Danh sách cập nhật có đường dẫn không hợp lệ: evil.txt",
                Notice(2, L"8 Byte"),
                L"downloads: Số file đã tải: 0/2",
                L"status: Đang tải: good.pak",
                L"done: Số file đã tải: 1/2 1/2 failed 1",
                L"status: Đang tải: missing.pak",
                L"message: Lỗi tải file: HTTP/1.1 404 Not Found\nURL: " +
                    NginxUrl(L"/failures/missing.pak"),
                L"done: Số file đã tải: 2/2 2/2 failed 2",
            }));
  EXPECT_EQ(finalText_, kIncomplete2);
  EXPECT_EQ(testfiles::ReadTree(folder_.root()), (testfiles::Tree{{L"install\\good.pak", "good"}}));
}

// A file compared by MD5 lands only as its entry names it: other bytes (a
// cache's older copy, an upload under way) are fetched once more, asking the
// caches to check with the origin, then refused by name, the old file kept.
// A file compared by size lands as the server sends it.
TEST_F(GameUpdateRunTest, AFileComparedByMd5LandsOnlyAsItsEntryNamesIt) {
  folder_.Write(L"a.pak", "old a");
  folder_.Write(L"b.pak", "old b");
  itest::PutWwwFile("digests/a.pak", "stale a");
  itest::PutWwwFile("digests/b.pak", "stale b");
  EXPECT_EQ(Run(Entry("digests", "a.pak", "/", "fresh a", "md5") + "," +
                Entry("digests", "b.pak", "/", "fresh b", "fileSize")),
            (Calls{
                kCheck,
                L"status: Đang kiểm tra: a.pak",
                L"status: Đang kiểm tra: b.pak",
                Notice(2, L"14 Byte"),
                L"downloads: Số file đã tải: 0/2",
                L"status: Đang tải: a.pak",
                L"message: Lỗi: Tệp tải về không khớp với mã MD5 của danh sách cập nhật: a.pak",
                L"done: Số file đã tải: 1/2 1/2 failed 1",
                L"status: Đang tải: b.pak",
                L"done: Số file đã tải: 2/2 2/2 failed 1",
            }));
  EXPECT_EQ(testfiles::ReadTree(folder_.path()),
            (testfiles::Tree{{L"a.pak", "old a"}, {L"b.pak", "stale b"}}));
  EXPECT_EQ(itest::RequestsFor("/digests/a.pak"),
            (std::vector<std::string>{"HEAD /digests/a.pak 200 0", "GET /digests/a.pak 200 7",
                                      "HEAD /digests/a.pak 200 0 max-age=0",
                                      "GET /digests/a.pak 200 7 max-age=0"}));
}

TEST_F(GameUpdateRunTest, AManifestThatCannotBeReadEndsTheRunWithItsMessages) {
  const struct {
    const char* bytes;
    Calls calls;
  } cases[] = {
      {"not json",
       {L"message: Lỗi: Nội dung JSON không hợp lệ!", L"message: Lỗi phân tích nội dung JSON!"}},
      {"{\"file2Update\": ",
       {L"message: Lỗi: Nội dung JSON không hợp lệ!", L"message: Lỗi phân tích nội dung JSON!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    itest::PutWwwFile("runs/m.json", c.bytes);
    EXPECT_EQ(Run(true), c.calls);
    EXPECT_EQ(manifestText_, win::Utf8ToWide(c.bytes));
    EXPECT_EQ(finalText_, L"");
  }
}

// A manifest on a server whose certificate is refused: the fetch's message
// names the host and the reason, the IPv6 offer follows (declined), and
// nothing is written. The refused game files are the real exe's row.
TEST_F(GameUpdateRunTest, AManifestBehindARefusedCertificateIsNamedAndWritesNothing) {
  folder_.Write(L"a.pak", "old alpha");
  itest::PutWwwFile("runs/m.json", Manifest(Entry("runs", "a.pak", "/", "new alpha", "md5")));
  itest::PutWwwFile("runs/a.pak", "new alpha");
  const testfiles::Tree before = testfiles::ReadTree(folder_.root());
  for (const itest::RefusedCertificate& c : itest::RefusedCertificates()) {
    const Calls calls = Run(false, itest::NginxTlsUrl(c.server, L"/runs/m.json"));
    EXPECT_EQ(calls.size(), 3u) << win::WideToUtf8(c.reason);
    if (calls.size() != 3) continue;
    EXPECT_EQ(calls[0], L"message: Lỗi tải file JSON sau 30 lần thử: " + c.Error());
    EXPECT_EQ(calls[1].rfind(L"ask: Không thể kết nối sau 30 lần thử.", 0), 0u) << calls[1];
    EXPECT_EQ(calls[2], L"message: Lỗi tải file cấu hình JSON từ server!");
    EXPECT_EQ(finalText_, L"");
    EXPECT_EQ(testfiles::ReadTree(folder_.root()), before);
  }
  // The same manifest from the server with the good certificate.
  const Calls good = Run(false, itest::NginxTlsUrl(itest::TlsServer::kGood, L"/runs/m.json"));
  ASSERT_FALSE(good.empty());
  EXPECT_EQ(good.back(), L"done: Số file đã tải: 1/1 1/1 failed 0");
  EXPECT_EQ(folder_.Read(L"a.pak"), "new alpha");
}

// Names that are not plain files of the install folder (devices, trailing
// dots and spaces, a NUL, another folder or host) are refused together in
// the manifest's order, nothing of theirs is fetched, and the run ends
// incomplete; once the release is clean, the next run is up to date.
TEST_F(GameUpdateRunTest, HostileNamesAreRefusedAndTouchNothing) {
  folder_.Write(L"a.pak", "old a.pak");
  folder_.Write(L"evil.dll", "a file of the game");
  folder_.Write(L"player.cfg", "the player's settings");
  folder_.Write(L"players_own.txt", "the player's own notes");
  itest::PutWwwFile("hostile/a.pak", "new alpha");
  const struct {
    std::string jsonName, jsonPath;
    std::wstring name;   // as the manifest gives it
    std::wstring shown;  // as the refusal names it
  } hostile[] = {
      // A box would end its text at the NUL.
      {"evil.dll\\u0000", "/", std::wstring(L"evil.dll\0", 9), L"evil.dll\\u0000"},
      {"NUL", "/", L"NUL", L"NUL"},
      {"aux", "/", L"aux", L"aux"},
      {"nul.txt", "/", L"nul.txt", L"nul.txt"},
      {"CONOUT$", "/", L"CONOUT$", L"CONOUT$"},
      {"com1.tar.gz", "/", L"com1.tar.gz", L"com1.tar.gz"},
      {"player.cfg.", "/", L"player.cfg.", L"player.cfg."},
      {"player.cfg ", "/", L"player.cfg ", L"player.cfg "},
      {"outside.txt", "/../", L"outside.txt", L"outside.txt"},
      {"unc.txt", "\\\\\\\\127.0.0.1\\\\c$\\\\", L"unc.txt", L"unc.txt"},
      {"downloadconfig.json\\u0000", "/", std::wstring(L"downloadconfig.json\0", 20),
       L"downloadconfig.json\\u0000"},
  };
  const std::string good = Entry("hostile", "a.pak", "/", "new alpha", "md5");
  std::string members = good;
  Calls expected = {kCheck, L"status: Đang kiểm tra: a.pak"};
  std::wstring refused;
  for (const auto& h : hostile) {
    members += "," + Entry("hostile", h.jsonName, h.jsonPath, "evil", "md5");
    expected.push_back(L"status: Đang kiểm tra: " + h.name);
    refused += (refused.empty() ? L"" : L", ") + h.shown;
  }
  expected.insert(expected.end(),
                  {
                      L"message: Lỗi: Danh sách cập nhật có đường dẫn không hợp lệ: " + refused,
                      Notice(1, L"9 Byte"),
                      L"downloads: Số file đã tải: 0/1",
                      L"status: Đang tải: a.pak",
                      L"done: Số file đã tải: 1/1 1/1 failed 11",
                  });
  const testfiles::Tree before = testfiles::ReadTree(folder_.root());
  EXPECT_EQ(Run(members), expected);
  EXPECT_EQ(finalText_,
            L"Cập nhật chưa hoàn tất: 11 tệp tin tải về không thành công. Hãy nhấn [Cập nhật lại] "
            L"để thử lại.");
  testfiles::Tree after = before;
  after[L"install\\a.pak"] = "new alpha";
  EXPECT_EQ(testfiles::ReadTree(folder_.root()), after);
  EXPECT_EQ(::GetFileAttributesW(L"C:\\unc.txt"), INVALID_FILE_ATTRIBUTES);

  EXPECT_EQ(Run(good), (Calls{kCheck, L"status: Đang kiểm tra: a.pak", L"up to date, refused 0"}));
  EXPECT_EQ(finalText_, L"Game đã ở phiên bản mới nhất [1], hãy nhấn [Vào Game] để bắt đầu");
  EXPECT_EQ(testfiles::ReadTree(folder_.root()), after);
}

// The updater runs elevated: a link a local user planted in the install
// folder must not make it write or delete anything where the link leads.
// Beside the install folder stand two files a run must never touch; the
// partial folder or a game folder above the file is made a link to them.
TEST_F(GameUpdateRunTest, NothingIsWrittenOrDeletedThroughALinkInTheInstallFolder) {
  const std::wstring outside = folder_.root() + L"\\outside";
  const std::wstring partialFolder = folder_.File(L"AutoupdateVindoran.partial");
  const std::wstring dataFolder = folder_.File(L"data");
  const std::string blocked(100 * 1024, 'n');
  const std::string index = testfiles::BlockIndexFile(blocked);
  itest::PutWwwFile("links/b.pak", blocked);
  itest::PutWwwFile("links/b.pak.vbix", index);
  itest::PutWwwFile("links/a.pak", "new");
  std::string indexed = Entry("links", "b.pak", "/", blocked, "md5");
  indexed.insert(
      indexed.size() - 1,
      ", \"blockIndex\": \"b.pak.vbix\", \"blockIndexSize\": " + std::to_string(index.size()) +
          ", \"blockIndexSha256\": \"" + testfiles::Sha256Hex(index) + "\"");
  const std::wstring refusedPartial = L"message: " + net::LinkOnPathText(partialFolder);
  const struct {
    const char* what;
    const std::wstring* link;  // made a link to `outside`; nullptr: data is a plain folder
    std::string members;
    Calls calls;
    testfiles::Tree installed;  // what the install folder then holds
  } cases[] = {
      {"the partial folder",
       &partialFolder,
       indexed,
       {kCheck, L"status: Đang kiểm tra: b.pak", Notice(1, L"100.0 KB"),
        L"downloads: Số file đã tải: 0/1", L"status: Đang tải: b.pak", refusedPartial,
        refusedPartial, L"done: Số file đã tải: 1/1 1/1 failed 1"},
       {}},
      {"a game folder above the file",
       &dataFolder,
       Entry("links", "a.pak", "/data/maps/", "new"),
       {kCheck, L"status: Đang kiểm tra: a.pak", Notice(1, L"3 Byte"),
        L"downloads: Số file đã tải: 0/1", L"status: Đang tải: a.pak",
        L"message: " + net::LinkOnPathText(dataFolder), L"done: Số file đã tải: 1/1 1/1 failed 1"},
       {}},
      {"a plain folder",
       nullptr,
       Entry("links", "a.pak", "/data/maps/", "new"),
       {kCheck, L"status: Đang kiểm tra: a.pak", Notice(1, L"3 Byte"),
        L"downloads: Số file đã tải: 0/1", L"status: Đang tải: a.pak",
        L"done: Số file đã tải: 1/1 1/1 failed 0"},
       {{L"data\\maps\\a.pak", "new"}}},
  };
  const testfiles::Tree sentinels = {{L"sentinel.txt", "keep"}, {L"maps\\a.pak", "keep"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::wstring& place : {partialFolder, dataFolder, outside})
      testfiles::RemoveTree(place);
    ::CreateDirectoryW(outside.c_str(), nullptr);
    ::CreateDirectoryW((outside + L"\\maps").c_str(), nullptr);
    for (const auto& [name, bytes] : sentinels)
      testfiles::WriteBytes(outside + L"\\" + name, bytes);
    if (c.link) {
      ASSERT_TRUE(testfiles::MakeFolderLink(*c.link, outside));
    } else {
      ::CreateDirectoryW(dataFolder.c_str(), nullptr);
    }
    EXPECT_EQ(Run(c.members), c.calls);
    EXPECT_TRUE(testfiles::ReadTree(outside) == sentinels) << "what the link leads to changed";
    if (c.link) testfiles::RemoveLink(*c.link);
    EXPECT_TRUE(testfiles::ReadTree(folder_.path()) == c.installed);
  }
}

// In signed mode each downloaded file must be the one its signed entry
// describes: b.pak changed on the server after signing (same size); c.pak's
// entry carries the right MD5 but another file's SHA-256.
TEST_F(GameUpdateRunTest, AGameFileThatIsNotItsSignedEntryIsRefusedAndTheOldOneKept) {
  for (const wchar_t* name : {L"b.pak", L"c.pak", L"d.pak"})
    folder_.Write(name, "old " + win::WideToUtf8(name));
  folder_.Write(L"a.pak", "alpha");
  const auto signedEntry = [](const std::string& name, const std::string& bytes,
                              const std::string& sha256) {
    std::string entry = Entry("signed_runs", name, "/", bytes, "md5");
    return entry.insert(entry.size() - 1, ", \"sha256\": \"" + sha256 + "\"");
  };
  const std::string manifest =
      Manifest(signedEntry("a.pak", "alpha", testfiles::Sha256Hex("alpha")) + "," +
               signedEntry("b.pak", "new bravo", testfiles::Sha256Hex("new bravo")) + "," +
               signedEntry("c.pak", "new charlie", testfiles::Sha256Hex("other bytes")) + "," +
               signedEntry("d.pak", "new delta", testfiles::Sha256Hex("new delta")));
  itest::PutWwwFile("signed_runs/a.pak", "alpha");
  itest::PutWwwFile("signed_runs/b.pak", "bad bravo");
  itest::PutWwwFile("signed_runs/c.pak", "new charlie");
  itest::PutWwwFile("signed_runs/d.pak", "new delta");

  const std::wstring mismatch =
      L"message: Lỗi: Tệp tải về không khớp với danh sách cập nhật đã ký: ";
  EXPECT_EQ(RunSigned(manifest), (Calls{
                                     kCheck,
                                     L"status: Đang kiểm tra: a.pak",
                                     L"status: Đang kiểm tra: b.pak",
                                     L"status: Đang kiểm tra: c.pak",
                                     L"status: Đang kiểm tra: d.pak",
                                     Notice(3, L"29 Byte"),
                                     L"downloads: Số file đã tải: 0/3",
                                     L"status: Đang tải: b.pak",
                                     mismatch + L"b.pak",
                                     L"done: Số file đã tải: 1/3 1/3 failed 1",
                                     L"status: Đang tải: c.pak",
                                     mismatch + L"c.pak",
                                     L"done: Số file đã tải: 2/3 2/3 failed 2",
                                     L"status: Đang tải: d.pak",
                                     L"done: Số file đã tải: 3/3 3/3 failed 2",
                                 }));
  EXPECT_EQ(finalText_, kIncomplete2);
  EXPECT_EQ(testfiles::ReadTree(folder_.path()), (testfiles::Tree{{L"a.pak", "alpha"},
                                                                  {L"b.pak", "old b.pak"},
                                                                  {L"c.pak", "old c.pak"},
                                                                  {L"d.pak", "new delta"}}));
}

// In signed mode a game file is its signed entry's size before a byte of
// it is written: a HEAD that announces more is refused at once (an
// unsigned run takes it, and the whole body lands), and a body that runs
// past the signed size is cut at it. Served by the fault server, whose
// file names here are numbers: /pattern/300 is 300 bytes; /long/200/N
// announces 200 to the HEAD and sends N.
TEST_F(GameUpdateRunTest, AGameFileLargerThanSignedIsRefusedBeforeItIsWritten) {
  const std::string signedBytes = itest::Pattern(0, 200);
  // An entry of 200 bytes; its digests those of `bytes`.
  const auto entry = [](const std::wstring& folder, const std::string& name,
                        const std::string& bytes) {
    return "\"" + name + "\": {\"link\": \"" + win::WideToUtf8(itest::FaultUrl(folder)) +
           "\", \"checkType\": \"md5\", \"fileSize\": 200, \"md5\": \"" + testfiles::Md5Hex(bytes) +
           "\", \"sha256\": \"" + testfiles::Sha256Hex(bytes) + "\", \"path\": \"/\"}";
  };
  folder_.Write(L"300", "old 300");
  folder_.Write(L"5000000", "old 5000000");
  const std::string manifest = Manifest(entry(L"/pattern/", "300", signedBytes) + "," +
                                        entry(L"/long/200/", "5000000", signedBytes));
  const std::wstring larger =
      L"message: " + net::WrongAnnouncedSizeText(200, 300, itest::FaultUrl(L"/pattern/300"));
  Calls calls = RunSigned(manifest);
  // How much of the longer body came before it was cut depends on the reads.
  const std::wstring cut =
      L"message: Lỗi: Kích thước file tải về không đúng\nMong đợi: 200 bytes\nThực tế: ";
  ASSERT_EQ(calls.size(), 11u);
  EXPECT_EQ(calls[9].rfind(cut, 0), 0u) << win::WideToUtf8(calls[9]);
  calls[9] = cut;
  EXPECT_EQ(std::vector<std::wstring>(calls.begin() + 4, calls.end()),
            (Calls{
                L"downloads: Số file đã tải: 0/2",
                L"status: Đang tải: 300",
                larger,
                L"done: Số file đã tải: 1/2 1/2 failed 1",
                L"status: Đang tải: 5000000",
                cut,
                L"done: Số file đã tải: 2/2 2/2 failed 2",
            }));
  EXPECT_EQ(testfiles::ReadTree(folder_.path()),
            (testfiles::Tree{{L"300", "old 300"}, {L"5000000", "old 5000000"}}));
  // Unsigned, an entry of the same size takes the server's word on it (the
  // MD5 then names the 300 bytes served).
  itest::PutWwwFile("runs/m.json", Manifest(entry(L"/pattern/", "300", itest::Pattern(0, 300))));
  const Calls unsigned_ = Run();
  EXPECT_EQ(std::count(unsigned_.begin(), unsigned_.end(), larger), 0);
  EXPECT_EQ(testfiles::ReadBytes(folder_.path() + L"\\300"), itest::Pattern(0, 300));
}

// In signed mode a block index can cost bytes and nothing else: b.pak's
// index is not the one signed (the whole file comes, and lands); c.pak's
// server bytes are not the signed ones (its blocks make a file of another
// digest, the whole file then fails its SHA-256: the old one stays). No
// partial file outlives the run.
TEST_F(GameUpdateRunTest, ATamperedBlockIndexOrFileLandsNothingButTheSignedFile) {
  std::string oldB(200 * 1024, 'b'), oldC(200 * 1024, 'c');
  for (size_t i = 0; i < oldB.size(); ++i) oldB[i] = oldC[i] = static_cast<char>(i * 31 / 7);
  std::string newB = oldB, newC = oldC;
  newB.replace(70000, 1000, 1000, 'B');
  newC.replace(70000, 1000, 1000, 'C');
  std::string badC = newC;
  badC[70500] ^= 1;  // inside the one block the player lacks
  folder_.Write(L"b.pak", oldB);
  folder_.Write(L"c.pak", oldC);
  const auto indexedEntry = [](const std::string& name, const std::string& bytes) {
    const std::string index = testfiles::BlockIndexFile(bytes);
    std::string entry = Entry("signed_blocks", name, "/", bytes, "md5");
    return entry.insert(entry.size() - 1,
                        ", \"sha256\": \"" + testfiles::Sha256Hex(bytes) +
                            "\", \"blockIndex\": \"" + name +
                            ".vbix\", \"blockIndexSize\": " + std::to_string(index.size()) +
                            ", \"blockIndexSha256\": \"" + testfiles::Sha256Hex(index) + "\"");
  };
  itest::PutWwwFile("signed_blocks/b.pak", newB);
  itest::PutWwwFile("signed_blocks/b.pak.vbix", testfiles::BlockIndexFile(oldB));
  itest::PutWwwFile("signed_blocks/c.pak", badC);
  itest::PutWwwFile("signed_blocks/c.pak.vbix", testfiles::BlockIndexFile(newC));
  const int64_t bBefore = itest::BodyBytesServed("/signed_blocks/b.pak ");

  EXPECT_EQ(RunSigned(Manifest(indexedEntry("b.pak", newB) + "," + indexedEntry("c.pak", newC))),
            (Calls{
                kCheck,
                L"status: Đang kiểm tra: b.pak",
                L"status: Đang kiểm tra: c.pak",
                Notice(2, L"400.0 KB"),
                L"downloads: Số file đã tải: 0/2",
                L"status: Đang tải: b.pak",
                L"done: Số file đã tải: 1/2 1/2 failed 0",
                L"status: Đang tải: c.pak",
                L"message: Lỗi: Tệp tải về không khớp với danh sách cập nhật đã ký: c.pak",
                L"done: Số file đã tải: 2/2 2/2 failed 1",
            }));
  EXPECT_EQ(itest::BodyBytesServed("/signed_blocks/b.pak ") - bBefore,
            static_cast<int64_t>(newB.size()));
  EXPECT_TRUE(testfiles::ReadTree(folder_.path()) ==
              (testfiles::Tree{{L"b.pak", newB}, {L"c.pak", oldC}}));
  EXPECT_EQ(::GetFileAttributesW((folder_.path() + L"\\AutoupdateVindoran.partial").c_str()),
            INVALID_FILE_ATTRIBUTES);
}

// In signed mode only a SHA-256 ties a game file to the release: an entry
// with an MD5 alone is refused with the other refused entries, and the
// rest of the release still comes.
TEST_F(GameUpdateRunTest, AnEntryWithoutSha256IsRefusedInSignedMode) {
  itest::PutWwwFile("md5_only/a.pak", "alpha");
  itest::PutWwwFile("md5_only/b.pak", "bravo");
  std::string a = Entry("md5_only", "a.pak", "/", "alpha", "md5");
  a.insert(a.size() - 1, ", \"sha256\": \"" + testfiles::Sha256Hex("alpha") + "\"");
  const std::string manifest = Manifest(a + "," + Entry("md5_only", "b.pak", "/", "bravo", "md5") +
                                        "," + Entry("md5_only", "evil.txt", "/../", "x", "md5"));
  EXPECT_EQ(RunSigned(manifest),
            (Calls{
                kCheck,
                L"status: Đang kiểm tra: a.pak",
                L"status: Đang kiểm tra: b.pak",
                L"status: Đang kiểm tra: evil.txt",
                L"message: Lỗi: Danh sách cập nhật có đường dẫn không hợp lệ: evil.txt",
                L"message: Lỗi: Danh sách cập nhật đã ký có tệp không kèm mã SHA-256: b.pak",
                Notice(1, L"5 Byte"),
                L"downloads: Số file đã tải: 0/1",
                L"status: Đang tải: a.pak",
                L"done: Số file đã tải: 1/1 1/1 failed 2",
            }));
  EXPECT_EQ(finalText_, kIncomplete2);
  EXPECT_EQ(testfiles::ReadTree(folder_.path()), (testfiles::Tree{{L"a.pak", "alpha"}}));
  // Unsigned mode takes it as ever.
  EXPECT_EQ(Run(Entry("md5_only", "b.pak", "/", "bravo", "md5")),
            (Calls{kCheck, L"status: Đang kiểm tra: b.pak", Notice(1, L"5 Byte"),
                   L"downloads: Số file đã tải: 0/1", L"status: Đang tải: b.pak",
                   L"done: Số file đã tải: 1/1 1/1 failed 0"}));
}

// The install on the small disk of its own that the test command mounts
// (VD_SMALL_DISK, a tmpfs of 24 MiB).
class GameUpdateRunOnASmallDisk : public GameUpdateRunTest {
 protected:
  GameUpdateRunOnASmallDisk() : GameUpdateRunTest(Root()) {}
  static std::wstring Root() {
    const char* disk = std::getenv("VD_SMALL_DISK");
    return disk ? win::Utf8ToWide(disk) + L"\\runs" : L"C:\\vdtest_runs_small";
  }
  void SetUp() override {
    if (!std::getenv("VD_SMALL_DISK")) GTEST_SKIP() << "no small disk was mounted for this run";
  }
  // What the disk has free now, as the system tells it.
  int64_t Free() const {
    ULARGE_INTEGER free{};
    EXPECT_TRUE(::GetDiskFreeSpaceExW((folder_.path() + L"\\").c_str(), &free, nullptr, nullptr));
    return static_cast<int64_t>(free.QuadPart);
  }
  static constexpr int64_t kMiB = 1 << 20;
};

// A release that cannot fit is neither announced nor fetched: one message
// says what it needs, counting what an earlier attempt holds in its partial
// file, and what is free; the run ends incomplete, keeping that partial
// file for the next attempt and removing one that no entry names.
TEST_F(GameUpdateRunOnASmallDisk, AReleaseThatCannotFitIsNeitherAnnouncedNorFetched) {
  folder_.Write(L"big.pak", "old big");
  const std::wstring partials = folder_.File(L"AutoupdateVindoran.partial");
  ::CreateDirectoryW(partials.c_str(), nullptr);
  // Named by the digest of the game file's path in lower case.
  std::wstring path = folder_.File(L"big.pak");
  for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
  const std::string partialName = testfiles::Sha256Hex(win::WideToUtf8(path)).substr(0, 32);
  const int64_t held = 2 * kMiB;
  ASSERT_TRUE(testfiles::WriteBytes(partials + L"\\" + win::Utf8ToWide(partialName),
                                    std::string(held, 'p')));
  ASSERT_TRUE(testfiles::WriteBytes(partials + L"\\0123456789abcdef0123456789abcdef", "stale"));
  const int64_t free = Free();
  const int64_t indexSize = 4096;
  const std::string big(static_cast<size_t>(free + held + kMiB), 'b');
  itest::PutWwwFile("room/big.pak", big);
  std::string entry = Entry("room", "big.pak", "/", big, "md5");
  entry.insert(entry.size() - 1, ", \"blockIndex\": \"big.pak.vbix\", \"blockIndexSize\": " +
                                     std::to_string(indexSize) + ", \"blockIndexSha256\": \"" +
                                     testfiles::Sha256Hex("index") + "\"");
  const int64_t servedBefore = itest::BodyBytesServed("/room/big.pak");

  EXPECT_EQ(
      Run(entry),
      (Calls{
          kCheck,
          L"status: Đang kiểm tra: big.pak",
          L"message: " + update::NoRoomText(static_cast<int64_t>(big.size()) + indexSize - held,
                                            free, net::UserNumberFormat()),
          L"up to date, refused 1",
      }));
  EXPECT_EQ(finalText_, update::UpToDateText(1, itest::RecordingDisplay::kVersion));
  EXPECT_EQ(itest::BodyBytesServed("/room/big.pak"), servedBefore);
  testfiles::Tree left = testfiles::ReadTree(folder_.path());
  const std::wstring kept = L"AutoupdateVindoran.partial\\" + win::Utf8ToWide(partialName);
  EXPECT_TRUE(left[kept] == std::string(held, 'p')) << "the earlier attempt's partial file";
  left[kept].clear();  // its megabytes would fill the log of a failure below
  EXPECT_EQ(left, (testfiles::Tree{{L"big.pak", "old big"}, {kept, ""}}));
}

// Files that fit only one after another, each in the room the one before it
// freed, are all brought: more than the free space in all, but never at once.
TEST_F(GameUpdateRunOnASmallDisk, FilesThatFitOneAfterAnotherAreAllBrought) {
  const int64_t old = Free() / 2;
  folder_.Write(L"a.pak", std::string(static_cast<size_t>(old), 'o'));
  const std::string a(static_cast<size_t>(old * 2 / 3), 'a'), b(a.size(), 'b');
  ASSERT_GT(static_cast<int64_t>(a.size() + b.size()), Free());
  itest::PutWwwFile("room/a.pak", a);
  itest::PutWwwFile("room/b.pak", b);
  const Calls calls = Run(Entry("room", "a.pak", "/", a) + "," + Entry("room", "b.pak", "/", b));
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), L"done: Số file đã tải: 2/2 2/2 failed 0");
  EXPECT_TRUE(folder_.Read(L"a.pak") == a);
  EXPECT_TRUE(folder_.Read(L"b.pak") == b);
}

}  // namespace
