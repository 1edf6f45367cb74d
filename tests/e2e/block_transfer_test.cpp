// Block transfer with the real exe: only what the player lacks crosses the
// wire (counted in nginx's access log), an ended run's blocks are kept for
// the next, and a server that ignores ranges still gives the file once.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "digests.h"
#include "install_folder.h"
#include "processes.h"
#include "servers.h"
#include "waiting.h"
#include "win/strings.h"

namespace e2e {
namespace {

constexpr wchar_t kWorkingCopy[] = L"AutoupdateVindoran.bin";
constexpr wchar_t kPartialFolder[] = L"AutoupdateVindoran.partial";
constexpr int64_t kMiB = 1048576;
constexpr int64_t kBlock = 65536;  // the block size of files up to 512 MiB

int64_t IndexSize(const std::string& bytes) {
  return static_cast<int64_t>(testfiles::BlockIndexFile(bytes).size());
}

// Body bytes of the file and its index, which share the file's name as a prefix.
int64_t Served(const std::string& server, const std::string& name) {
  return itest::BodyBytesServed("/" + server + "/" + name);
}

// The notice's "Dung lượng cần tải" in MB; -1 when it names another unit.
double NoticeMegabytes(const std::wstring& notice) {
  const std::wstring label = L"Dung lượng cần tải: ";
  const size_t start = notice.find(label);
  if (start == std::wstring::npos) return -1;
  std::wstring figure = notice.substr(start + label.size());
  const size_t unit = figure.find(L" MB\n");
  if (unit == std::wstring::npos) return -1;
  figure.resize(unit);
  for (wchar_t& c : figure)
    if (c == L',') c = L'.';
  return std::stod(figure);
}

// The one partial file in `partialFolder` (named after its file's path), beside its index.
std::wstring PartialFileOf(const std::wstring& partialFolder) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((partialFolder + L"\\*").c_str(), &found);
  std::wstring name;
  if (search == INVALID_HANDLE_VALUE) return name;
  do {
    const std::wstring each = found.cFileName;
    if (each.find(L'.') == std::wstring::npos) name = each;
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return name;
}

// The run shows its final text a moment before it clears the partial folder.
bool PartialFolderGoes(const InstallFolder& folder) {
  return uidriver::WaitUntil([&] { return !folder.Exists(kPartialFolder); }, 10000);
}

// Starts the working copy, answers its notice and waits for `finalText`;
// the notice's text.
std::wstring RunToSuccess(const InstallFolder& folder, const std::wstring& finalText) {
  uidriver::Process app = folder.Start(kWorkingCopy);
  HWND window = WaitForMainWindow(app.Pid());
  EXPECT_TRUE(window);
  Dialog notice = WaitForDialog(app.Pid(), 30000);
  EXPECT_TRUE(Answer(notice, uidriver::Button::kOk));
  ExpectFinalText(window, finalText, 120000);
  return notice.text;
}

TEST(BlockTransfer, OnlyTheChangedBlocksCrossTheWire) {
  const std::string server = "blocks_changed";
  InstallFolder folder(L"blocks_changed");
  const std::string base = RandomBytes(12 * kMiB, 21);
  const std::string shorter = RandomBytes(9 * kMiB, 22);
  const struct {
    std::string name, old, now;
    int64_t least, most;         // file and index body bytes on the wire, less the indexes
    bool tamperedIndex = false;  // served with an index its entry does not vouch for
  } cases[] = {
      {"changed.pak", base,
       base.substr(0, 5 * kMiB + 777) + RandomBytes(kMiB, 23) + base.substr(6 * kMiB + 777), kMiB,
       kMiB + 2 * kBlock},
      {"inserted.pak", shorter, RandomBytes(kMiB, 24) + shorter, kMiB, kMiB + 2 * kBlock},
      {"renewed.pak", RandomBytes(14 * kMiB, 25), RandomBytes(14 * kMiB, 26), 14 * kMiB, 14 * kMiB},
      // Without signing, a tampered index can cost bytes and nothing else.
      {"tampered.pak", base,
       base.substr(0, 3 * kMiB) + RandomBytes(kMiB, 27) + base.substr(4 * kMiB), 12 * kMiB,
       12 * kMiB, true},
  };
  std::vector<GameFile> files;
  for (const auto& c : cases) {
    files.push_back({c.name, "/", c.now});
    files.back().blockIndex = true;
    if (c.tamperedIndex) {
      std::string index = testfiles::BlockIndexFile(c.now);
      index[30] ^= 1;
      files.back().servedIndex = index;
    }
    folder.Write(win::Utf8ToWide(c.name), c.old);
  }
  files.push_back({"ZuvazododoVu.ini", "/", GameSettings(server, 3)});
  PublishGame(server, files);
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings(server, 2));
  std::vector<int64_t> before;
  for (const auto& c : cases) before.push_back(Served(server, c.name));

  RunToSuccess(folder, SuccessText(2, 3));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::wstring name = win::Utf8ToWide(c.name);
    EXPECT_TRUE(folder.Read(name) == c.now) << c.name;
    // An index its entry does not vouch for is asked for once more, as a
    // cache's older copy would be.
    const int64_t indexes = c.tamperedIndex ? 2 : 1;
    const int64_t fetched = Served(server, c.name) - before[i] - indexes * IndexSize(c.now);
    EXPECT_GE(fetched, c.least) << c.name;
    EXPECT_LE(fetched, c.most) << c.name;
    EXPECT_FALSE(folder.Exists(name + L".tmp")) << c.name;
  }
  EXPECT_TRUE(PartialFolderGoes(folder));
}

TEST(BlockTransfer, AnUpdaterEndedMidTransferResumesWhereItStopped) {
  const std::string server = "demo/blocks_resume";
  InstallFolder folder(L"blocks_resume");
  const int64_t size = 56 * kMiB;
  const std::string bytes = RandomBytes(size, 31);
  GameFile big{"big.pak", "/", bytes};
  big.blockIndex = true;
  big.base = WwwBase() + "demo-paced/";  // paced by nginx: the transfer takes a while
  const std::string path = "/demo-paced/" + server + "/" + big.name;
  PublishGame(server, {big, {"ZuvazododoVu.ini", "/", GameSettings(server, 5)}});
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings(server, 4));

  const int64_t untilNow = itest::BodyBytesServed(path + " ");
  {
    uidriver::Process app = folder.Start(kWorkingCopy);
    HWND window = WaitForMainWindow(app.Pid());
    ASSERT_TRUE(window);
    ASSERT_TRUE(Answer(WaitForDialog(app.Pid(), 30000), uidriver::Button::kOk));
    // The bar of the file in transfer, which the window names ProgressBar2.
    const int fileBar = ui::DesignOf(ui::BarId::ProgressBar2).controlId;
    ASSERT_TRUE(uidriver::WaitUntil(
        [&] {
          return LabelText(window, ui::LabelId::TextNowProgress) == L"Đang tải: big.pak" &&
                 BarPosition(window, fileBar) >= 40;
        },
        60000, 5));
    ASSERT_TRUE(app.Kill());
    ASSERT_TRUE(app.WaitExit(10000).has_value());
  }
  EXPECT_FALSE(folder.Exists(L"big.pak"));
  // nginx logs a broken-off request only once it sees the connection gone.
  EXPECT_TRUE(uidriver::WaitUntil([&] { return itest::BodyBytesServed(path + " ") > untilNow; },
                                  60000, 100));
  // The updater went over further connections before it was ended.
  EXPECT_TRUE(uidriver::WaitUntil(
      [&] { return itest::ConnectionsFor(itest::ServedRequests(path), path).size() >= 2; }, 10000,
      100));
  // The blocks the partial file holds: each connection wrote its own.
  const std::string partial = folder.Read(std::wstring(kPartialFolder) + L"\\" +
                                          PartialFileOf(folder.File(kPartialFolder)));
  std::vector<bool> held(static_cast<size_t>(size / kBlock));
  int64_t heldBytes = 0;
  for (size_t b = 0; b < held.size(); ++b) {
    held[b] = partial.size() >= (b + 1) * kBlock &&
              partial.compare(b * kBlock, kBlock, bytes, b * kBlock, kBlock) == 0;
    if (held[b]) heldBytes += kBlock;
  }
  EXPECT_GT(heldBytes, size / 3);
  // The broken-off run's requests may still be logged later: the resumed
  // run's are those over connections opened from here on.
  const long resumeAfter = itest::NginxConnectionNow();

  const std::wstring notice = RunToSuccess(folder, SuccessText(4, 5));
  const double toFetch = NoticeMegabytes(notice);
  // The notice counts what the partial file lacks, wherever it lies (in
  // tenths of a MiB, the settings file's bytes in them).
  EXPECT_NEAR(toFetch, (size - heldBytes) / 1048576.0, 0.051) << win::WideToUtf8(notice);
  EXPECT_TRUE(folder.Read(L"big.pak") == bytes);
  int64_t resumed = 0;
  for (const itest::ServedRequest& r : itest::ServedRequests(path)) {
    if (r.connection <= resumeAfter || r.method != "GET" || r.path != path) continue;
    resumed += r.body;
    unsigned long long first = 0, last = 0;
    ASSERT_EQ(std::sscanf(r.range.c_str(), "bytes=%llu-%llu", &first, &last), 2) << r.range;
    for (size_t b = first / kBlock; b <= last / kBlock && b < held.size(); ++b)
      EXPECT_FALSE(held[b]) << "block " << b << " again in " << r.range;
  }
  // Where further connections took over, the first one's request is cut
  // once, and what was on its way then is lost: a few hundred KiB here, the
  // bound leaving room for loopback's socket buffers.
  const int64_t oneCut = 4 * kMiB;
  EXPECT_GT(resumed, 0);
  EXPECT_LE(resumed, size - heldBytes + oneCut);
  EXPECT_TRUE(PartialFolderGoes(folder));
}

// A server that allows each file one connection answers the updater's
// further one with a 503: the file comes whole over the first, and no
// further connection is tried.
TEST(BlockTransfer, AServerThatAllowsOneConnectionAFileGivesItOverOne) {
  const std::string server = "demo/blocks_single";
  InstallFolder folder(L"blocks_single");
  const std::string bytes = RandomBytes(24 * kMiB, 43);
  GameFile big{"one.pak", "/", bytes};
  big.blockIndex = true;
  big.base = WwwBase() + "demo-single/";
  PublishGame(server, {big, {"ZuvazododoVu.ini", "/", GameSettings(server, 9)}});
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings(server, 8));

  RunToSuccess(folder, SuccessText(8, 9));
  EXPECT_TRUE(folder.Read(L"one.pak") == bytes);
  const std::string path = "/demo-single/" + server + "/one.pak";
  const std::vector<itest::ServedRequest> served = itest::ServedRequests(path);
  EXPECT_EQ(itest::ConnectionsFor(served, path).size(), 1u);
  EXPECT_EQ(std::count_if(served.begin(), served.end(),
                          [](const itest::ServedRequest& r) { return r.status == 503; }),
            1);
  EXPECT_TRUE(PartialFolderGoes(folder));
}

TEST(BlockTransfer, AServerThatIgnoresRangesGivesTheWholeFileOnce) {
  const std::string server = "blocks_whole";
  InstallFolder folder(L"blocks_whole");
  const std::string old = RandomBytes(4 * kMiB, 41);
  const std::string now = old.substr(0, kMiB) + RandomBytes(kMiB, 42) + old.substr(2 * kMiB);
  GameFile file{"w.pak", "/", now};
  file.blockIndex = true;
  std::string manifest =
      PublishGame(server, {file, {"ZuvazododoVu.ini", "/", GameSettings(server, 8)}});
  // The file's link goes through the location that answers ranges with the whole file.
  const std::string base = win::WideToUtf8(itest::NginxUrl(L"/"));
  const std::string plain = "\"link\": \"" + base + server + "/\"";
  const size_t at = manifest.find(plain);
  ASSERT_NE(at, std::string::npos);
  manifest.replace(at, plain.size(), "\"link\": \"" + base + "whole/" + server + "/\"");
  itest::PutWwwFile(server + "/downloadconfig.json", manifest);
  folder.PutApp(kWorkingCopy);
  folder.PutSettings(GameSettings(server, 7));
  folder.Write(L"w.pak", old);
  const int64_t before = itest::BodyBytesServed("/whole/" + server + "/w.pak ");

  RunToSuccess(folder, SuccessText(7, 8));
  EXPECT_TRUE(folder.Read(L"w.pak") == now);
  EXPECT_EQ(itest::BodyBytesServed("/whole/" + server + "/w.pak ") - before,
            static_cast<int64_t>(now.size()));
  EXPECT_TRUE(PartialFolderGoes(folder));
}

}  // namespace
}  // namespace e2e
