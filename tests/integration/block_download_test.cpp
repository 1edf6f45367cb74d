// Downloads with a block index against nginx: only what the player lacks
// crosses the wire (counted in nginx's access log), and every way the index
// or the ranges can fail still ends in the right file.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "digests.h"
#include "servers.h"
#include "test_files.h"
#include "transfer/block_index.h"
#include "transfer/download.h"
#include "update/manifest_entry.h"
#include "update/partial_files.h"
#include "user_proxy_settings.h"
#include "win/error.h"
#include "win/handles.h"
#include "win/strings.h"

namespace {

constexpr size_t kMiB = 1048576;
constexpr size_t kBlock = 65536;  // the block size of files up to 512 MiB

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

std::wstring Wide(const std::string& text) { return win::Utf8ToWide(text); }

// What the fault server answered to the requests whose path holds `tag`:
// "METHOD RANGE BODY-BYTES" each, in order.
std::string AnswersTo(const std::string& tag) {
  std::string out;
  for (const itest::FaultRequest& r : itest::FaultRequests(tag))
    out += (out.empty() ? "" : ", ") + r.method + " " + r.range + " " + std::to_string(r.body);
  return out;
}

// How many whole blocks of `partial` hold what `now` has there.
int64_t BlocksHeld(const std::string& partial, const std::string& now) {
  int64_t held = 0;
  for (size_t at = 0; at + kBlock <= partial.size(); at += kBlock)
    held += partial.compare(at, kBlock, now, at, kBlock) == 0;
  return held;
}

// An old file for `now`, a megabyte of the fault server's pattern: the
// pattern repeats, so a few hundred bytes of it more than a block hold every
// block; this one shares blocks 0 and 8 and nothing else, which leaves two
// ranges to fetch.
std::string SharingBlocks0And8(const std::string& now, uint32_t seed) {
  return now.substr(0, kBlock) + now.substr(8 * kBlock, kBlock) +
         RandomBytes(now.size() - 2 * kBlock, seed);
}

struct Display : net::DownloadDisplay {
  std::vector<std::wstring> messages;
  std::vector<std::wstring> speedLines;
  // A transfer that reaches this percentage is broken off, as when the
  // updater is ended.
  int breakAt = 101;
  // Called once, at the first progress the transfer shows.
  std::function<void()> atFirstProgress;
  void ShowFileProgress(int percent, const std::optional<std::wstring>& speedLine) override {
    if (atFirstProgress) std::exchange(atFirstProgress, nullptr)();
    if (speedLine) speedLines.push_back(*speedLine);
    if (percent >= breakAt && percent < 100) throw win::Error(L"broken off");
  }
  void ShowMessage(const std::wstring& text) override { messages.push_back(text); }
};

class BlockDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    testfiles::RemoveTree(dir_);
    ::CreateDirectoryW(dir_.c_str(), nullptr);
  }
  void TearDown() override { testfiles::RemoveTree(dir_); }

  // Serves `content` as blocks/<name> with `index` beside it, and returns
  // the download's options for an entry that names `entryIndex`.
  net::DownloadOptions Publish(const std::string& name, const std::string& content,
                               const std::string& index, const std::string& entryIndex) {
    itest::PutWwwFile("blocks/" + name, content);
    itest::PutWwwFile("blocks/" + name + ".vbix", index);
    net::BlockSource source;
    source.indexUrl = itest::NginxUrl(L"/blocks/" + Wide(name) + L".vbix");
    source.indexSize = static_cast<int64_t>(entryIndex.size());
    source.indexSha256 = Wide(testfiles::Sha256Hex(entryIndex));
    source.md5 = Wide(testfiles::Md5Hex(content));
    source.partialPath = Partial(name);
    net::DownloadOptions options;
    options.blocks = source;
    return options;
  }
  net::DownloadOptions Publish(const std::string& name, const std::string& content) {
    const std::string index = testfiles::BlockIndexFile(content);
    return Publish(name, content, index, index);
  }

  std::wstring Partial(const std::string& name) const { return dir_ + L"\\partial\\" + Wide(name); }
  std::wstring Target(const std::string& name) const { return dir_ + L"\\" + Wide(name); }

  // Downloads blocks/<name> (from `folder`) over the old file, if any; the
  // body bytes of the file that crossed the wire.
  int64_t Fetch(const std::string& name, const net::DownloadOptions& options,
                const std::string& folder = "/blocks/") {
    const int64_t before = itest::BodyBytesServed(folder + name + " ");
    ok_ = net::StartDownload(Target(name), itest::NginxUrl(Wide(folder + name)), 0, progress_,
                             display_, nullptr, options);
    int64_t served = itest::BodyBytesServed(folder + name + " ") - before;
    // nginx logs a request the client broke off only once it meets the
    // close, which can come after the download has returned.
    for (int wait = 0; !ok_ && served == 0 && wait < 60; ++wait) {
      ::Sleep(50);
      served = itest::BodyBytesServed(folder + name + " ") - before;
    }
    return served;
  }

  const std::wstring dir_ = L"C:\\vdtest_blocks";
  // Every change of the bar is handed over: a row breaks the transfer off at a percentage.
  net::TransferProgress progress_{net::NumberFormat{L",", L"."}, 0};
  Display display_;
  bool ok_ = false;
};

TEST_F(BlockDownload, OnlyTheBlocksThePlayerLacksAreFetched) {
  const std::string base = RandomBytes(8 * kMiB, 1);
  const std::string changed =
      base.substr(0, 3 * kMiB + 1000) + RandomBytes(kMiB, 2) + base.substr(4 * kMiB + 1000);
  const std::string inserted = RandomBytes(kMiB + 123, 3) + base;
  const struct {
    const char* name;
    std::optional<std::string> old;
    std::string now;
    int64_t least, most;  // body bytes of the file on the wire
  } cases[] = {
      {"same file", base, base, 0, 0},
      {"one MiB changed in the middle", base, changed, kMiB, kMiB + kBlock},
      {"one MiB inserted at the start", base, inserted, kMiB, kMiB + 2 * kBlock},
      {"every block changed", RandomBytes(8 * kMiB, 4), base, 8 * kMiB, 8 * kMiB},
      {"no old file", std::nullopt, changed, 8 * kMiB, 8 * kMiB},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "case" + std::to_string(n++) + ".pak";
    display_ = {};
    const net::DownloadOptions options = Publish(name, c.now);
    if (c.old) {
      ASSERT_TRUE(testfiles::WriteBytes(Target(name), *c.old));
    }
    const int64_t indexBefore = itest::BodyBytesServed("/blocks/" + name + ".vbix");
    const int64_t fetched = Fetch(name, options);
    EXPECT_TRUE(ok_) << c.name;
    EXPECT_TRUE(display_.messages.empty())
        << c.name << ": " << win::WideToUtf8(display_.messages[0]);
    EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == c.now) << c.name;
    EXPECT_GE(fetched, c.least) << c.name;
    EXPECT_LE(fetched, c.most) << c.name;
    EXPECT_EQ(itest::BodyBytesServed("/blocks/" + name + ".vbix") - indexBefore,
              static_cast<int64_t>(options.blocks->indexSize))
        << c.name;
    // Nothing is left to resume: no partial file, no index, no temporary file.
    EXPECT_EQ(::GetFileAttributesW(Partial(name).c_str()), INVALID_FILE_ATTRIBUTES) << c.name;
    EXPECT_EQ(::GetFileAttributesW((Partial(name) + L".vbix").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(::GetFileAttributesW((Target(name) + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

// What waits in the partial folder is read back as the file's own bytes on
// the next attempt, and the folder above may be writable by every user:
// the folder's own access list lets only administrators and SYSTEM in.
// (Wine keeps no access list; it reads one given at creation as Unix mode
// bits, and reports them back as entries for SYSTEM and the folder's owner,
// who here is the user the test runs as. A folder made without one also
// shows an entry for Everyone.)
TEST_F(BlockDownload, ThePartialFolderLetsOnlyAdministratorsAndSystemIn) {
  Fetch("acl.pak", Publish("acl.pak", RandomBytes(kMiB, 5)));
  ASSERT_TRUE(ok_);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW((dir_ + L"\\partial").c_str(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                    &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr) << "no access list lets everyone in";
  std::vector<std::wstring> allowed = {L"S-1-5-18", L"S-1-5-32-544"};
  win::Handle token;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()));
  char user[256];
  DWORD size = sizeof user;
  ASSERT_TRUE(::GetTokenInformation(token.get(), TokenUser, user, size, &size));
  wchar_t* userSid = nullptr;
  ASSERT_TRUE(::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &userSid));
  allowed.push_back(userSid);
  ::LocalFree(userSid);
  EXPECT_GT(dacl->AceCount, 0);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    wchar_t* sid = nullptr;
    ASSERT_TRUE(::ConvertSidToStringSidW(&ace->SidStart, &sid));
    const std::wstring text = sid;
    ::LocalFree(sid);
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), text), allowed.end())
        << "let in: " << win::WideToUtf8(text);
  }
  ::LocalFree(descriptor);
}

// Over https: a file fetched whole, then the blocks an old copy of it lacks.
TEST_F(BlockDownload, OverHttpsTheWholeFileAndTheMissingBlocksArrive) {
  const std::string base = RandomBytes(4 * kMiB, 5);
  const std::string changed = base.substr(0, kMiB) + RandomBytes(kMiB, 6) + base.substr(2 * kMiB);
  const std::string name = "tls.pak";
  net::DownloadOptions options = Publish(name, changed);
  options.blocks->indexUrl = itest::NginxTlsUrl(itest::TlsServer::kGood, L"/blocks/tls.pak.vbix");
  const std::wstring url = itest::NginxTlsUrl(itest::TlsServer::kGood, L"/blocks/tls.pak");

  ASSERT_TRUE(net::StartDownload(Target(name), url, 0, progress_, display_));
  EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == changed);

  ASSERT_TRUE(testfiles::WriteBytes(Target(name), base));
  const int64_t before = itest::BodyBytesServed("/blocks/tls.pak ");
  ok_ = net::StartDownload(Target(name), url, 0, progress_, display_, nullptr, options);
  const int64_t fetched = itest::BodyBytesServed("/blocks/tls.pak ") - before;
  EXPECT_TRUE(ok_);
  EXPECT_TRUE(display_.messages.empty()) << win::WideToUtf8(display_.messages[0]);
  EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == changed);
  EXPECT_GE(fetched, static_cast<int64_t>(kMiB));
  EXPECT_LE(fetched, static_cast<int64_t>(kMiB + 2 * kBlock));
}

// Whatever goes wrong with the index, the ranges or the result, the file is
// fetched whole once more and lands right. An index that is not the entry's,
// or a file of the wrong MD5, may be a cache's older copy: it is fetched
// once more first, asking the caches to check with the origin, and so is
// all that follows.
TEST_F(BlockDownload, AnUnusableIndexOrRangeEndsInTheWholeFile) {
  const std::string old = RandomBytes(4 * kMiB, 5);
  const std::string now = old.substr(0, 2 * kMiB) + RandomBytes(kMiB, 6) + old.substr(3 * kMiB);
  const std::string goodIndex = testfiles::BlockIndexFile(now);
  std::string flipped = goodIndex;
  flipped[40] ^= 1;
  // An index the entry vouches for that describes other bytes: the blocks
  // it finds make a file of the wrong MD5.
  const std::string otherIndex = testfiles::BlockIndexFile(old);
  // One of a file a byte shorter than the HEAD says.
  const std::string shorterIndex = testfiles::BlockIndexFile(now.substr(0, now.size() - 1));
  // One byte past the largest index a file of this size can have (blocks of
  // the smallest size): not even fetched.
  const size_t largest =
      net::kBlockIndexHeaderSize +
      net::kBlockIndexEntrySize * net::BlockCount(now.size(), net::kMinBlockSize);
  const std::string oversized = goodIndex + std::string(largest + 1 - goodIndex.size(), '\0');
  const std::string index = " 200 " + std::to_string(goodIndex.size());
  const std::string whole = " 200 " + std::to_string(4 * kMiB);
  // The requests after the HEAD: ".vbix" for the index's, "" for the file's, then what came.
  using Requests = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* name;
    std::string served, entry;
    const char* folder;
    Requests requests;
  } cases[] = {
      {"index not as the entry says",
       flipped,
       goodIndex,
       "/blocks/",
       {{".vbix", index}, {".vbix", index + " max-age=0"}, {"", whole + " max-age=0"}}},
      {"index of other bytes",
       otherIndex,
       otherIndex,
       "/blocks/",
       {{".vbix", index}, {"", whole + " max-age=0"}}},
      {"index unreadable",
       "VBIX junk",
       "VBIX junk",
       "/blocks/",
       {{".vbix", " 200 9"}, {"", whole}}},
      {"index of a file of another size",
       shorterIndex,
       shorterIndex,
       "/blocks/",
       {{".vbix", " 200 " + std::to_string(shorterIndex.size())}, {"", whole}}},
      // Not even fetched.
      {"index larger than any of a file this size",
       oversized,
       oversized,
       "/blocks/",
       {{"", whole}}},
      // The server sends the whole file for the range: taken, not fetched
      // twice (the index comes from /blocks/).
      {"ranges ignored", goodIndex, goodIndex, "/whole/blocks/", {{"", whole + " range"}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "refused" + std::to_string(n++) + ".pak";
    display_ = {};
    const net::DownloadOptions options = Publish(name, now, c.served, c.entry);
    ASSERT_TRUE(testfiles::WriteBytes(Target(name), old));
    const int64_t fetched = Fetch(name, options, c.folder);
    EXPECT_TRUE(ok_);
    EXPECT_TRUE(display_.messages.empty());
    EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == now);
    EXPECT_EQ(fetched, static_cast<int64_t>(4 * kMiB));
    EXPECT_EQ(::GetFileAttributesW(Partial(name).c_str()), INVALID_FILE_ATTRIBUTES);
    const std::string path = c.folder + name;
    std::vector<std::string> expected{"HEAD " + path + " 200 0"};
    for (const auto& [suffix, answer] : c.requests)
      expected.push_back("GET " + path + suffix + answer);
    EXPECT_EQ(itest::RequestsFor(path), expected);
  }
}

// Served bytes that are not the entry's (a cache's older copy): the blocks
// that do not match the index come once more with the caches asked to check
// with the origin, then the whole file, asked the same way and only once;
// still wrong, it replaces nothing.
TEST_F(BlockDownload, BytesThatAreNotTheEntrysAreAskedForOnceMoreThenRefused) {
  const std::string now = RandomBytes(2 * kMiB, 14);
  const std::string name = "stale.pak";
  net::DownloadOptions options = Publish(name, now);
  options.md5 = options.blocks->md5;
  itest::PutWwwFile("blocks/" + name, now.substr(0, kMiB) + RandomBytes(kMiB, 15));
  const std::string old = now.substr(0, kMiB) + RandomBytes(kMiB, 16);
  ASSERT_TRUE(testfiles::WriteBytes(Target(name), old));
  Fetch(name, options);
  EXPECT_FALSE(ok_);
  EXPECT_EQ(display_.messages.size(), 1u);
  EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == old);
  EXPECT_EQ(::GetFileAttributesW(Partial(name).c_str()), INVALID_FILE_ATTRIBUTES);
  const std::string path = "/blocks/" + name;
  EXPECT_EQ(itest::RequestsFor(path),
            (std::vector<std::string>{
                "HEAD " + path + " 200 0",
                "GET " + path + ".vbix 200 " + std::to_string(options.blocks->indexSize),
                "GET " + path + " 206 1048576 range",
                "GET " + path + " 206 1048576 max-age=0 range",
                "GET " + path + " 200 2097152 max-age=0",
            }));
}

// A file of which nothing is held comes in one plain GET, as caches store a
// 200 and few store a 206; with blocks held, the rest comes in ranges.
TEST_F(BlockDownload, AFileOfWhichNothingIsHeldComesInOnePlainGet) {
  const std::string now = RandomBytes(2 * kMiB, 11);
  const std::string index = testfiles::BlockIndexFile(now);
  const struct {
    const char* name;
    std::optional<std::string> old;
    std::string fileGet;  // the GET of the file, after its path
  } cases[] = {
      {"no old file", std::nullopt, " 200 2097152"},
      {"an old file that shares no block", RandomBytes(2 * kMiB, 12), " 200 2097152"},
      {"an old file with the first half", now.substr(0, kMiB) + RandomBytes(kMiB, 13),
       " 206 1048576 range"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "plain" + std::to_string(n++) + ".pak";
    display_ = {};
    const net::DownloadOptions options = Publish(name, now);
    if (c.old) {
      ASSERT_TRUE(testfiles::WriteBytes(Target(name), *c.old));
    }
    Fetch(name, options);
    EXPECT_TRUE(ok_) << c.name;
    EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == now) << c.name;
    const std::string path = "/blocks/" + name;
    EXPECT_EQ(itest::RequestsFor(path),
              (std::vector<std::string>{"HEAD " + path + " 200 0",
                                        "GET " + path + ".vbix 200 " + std::to_string(index.size()),
                                        "GET " + path + c.fileGet}))
        << c.name;
  }
}

// A server whose range answers cannot be used: the file comes whole, and
// right. The fault server's log shows where each answer was refused: one
// whose head is wrong at its head, before its body is taken (the server
// sends it only to a client still there seconds later), one whose body is
// wrong once it has come; either way no later range is asked for.
TEST_F(BlockDownload, RangeAnswersThatCannotBeUsedEndInTheWholeFile) {
  const size_t size = kMiB;
  const std::string now = itest::Pattern(0, size);
  const std::string old = SharingBlocks0And8(now, 9);
  const std::string first = "GET bytes=65536-524287 ";
  const std::string refusedAtHead = "HEAD - 0, " + first + "0, GET - 1048576";
  const struct {
    const char* mode;
    std::string answers;
    const wchar_t* done;
  } cases[] = {
      // Only the good server's answers make a block transfer: 14 blocks fetched.
      {"good", "HEAD - 0, " + first + "458752, GET bytes=589824-1048575 458752",
       L"Tốc độ: Hoàn tất | 0.88/0.88 MB"},
      {"416", refusedAtHead, L"Tốc độ: Hoàn tất | 1.00/1.00 MB"},
      {"shifted", refusedAtHead, L"Tốc độ: Hoàn tất | 1.00/1.00 MB"},
      {"first", refusedAtHead, L"Tốc độ: Hoàn tất | 1.00/1.00 MB"},
      {"last", refusedAtHead, L"Tốc độ: Hoàn tất | 1.00/1.00 MB"},
      {"total", refusedAtHead, L"Tốc độ: Hoàn tất | 1.00/1.00 MB"},
      {"length", refusedAtHead, L"Tốc độ: Hoàn tất | 1.00/1.00 MB"},
      // Without a length, the body ends at the close: one byte short, one too many.
      {"unframed", "HEAD - 0, " + first + "458751, GET - 1048576",
       L"Tốc độ: Hoàn tất | 1.00/1.00 MB"},
      {"overlong", "HEAD - 0, " + first + "458753, GET - 1048576",
       L"Tốc độ: Hoàn tất | 1.00/1.00 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string name = std::string("ranges_") + c.mode + ".pak";
    display_ = {};
    net::DownloadOptions options = Publish(name, now);
    ASSERT_TRUE(testfiles::WriteBytes(Target(name), old));
    const std::string path = "/ranges/" + std::string(c.mode) + "/" + std::to_string(size);
    const std::string tag = "?refused=" + name + "." + itest::RunMark();
    ok_ = net::StartDownload(Target(name), itest::FaultUrl(Wide(path + tag)), 0, progress_,
                             display_, nullptr, options);
    EXPECT_TRUE(ok_);
    EXPECT_TRUE(display_.messages.empty());
    EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == now);
    EXPECT_EQ(::GetFileAttributesW(Partial(name).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(AnswersTo(tag), c.answers);
    EXPECT_EQ(display_.speedLines.empty() ? L"" : display_.speedLines.back(), c.done);
  }
}

// A 206 with the right head whose body stops halfway, then a close: the
// attempt fails and keeps the whole blocks that came for the next one,
// which asks only for the rest.
TEST_F(BlockDownload, ARangeCutShortKeepsWhatCameForTheNextAttempt) {
  const size_t size = kMiB;
  const std::string now = itest::Pattern(0, size);
  const std::string old = SharingBlocks0And8(now, 10);
  const std::string name = "ranges_cut.pak";
  const net::DownloadOptions options = Publish(name, now);
  ASSERT_TRUE(testfiles::WriteBytes(Target(name), old));
  const std::string first = "?attempt=1." + itest::RunMark();
  const std::string second = "?attempt=2." + itest::RunMark();
  const std::wstring cut = itest::FaultUrl(L"/ranges/cut/1048576" + Wide(first));
  EXPECT_FALSE(net::StartDownload(Target(name), cut, 0, progress_, display_, nullptr, options));
  EXPECT_EQ(display_.messages,
            std::vector<std::wstring>{
                L"Lỗi tải file: The connection was closed before the whole response body "
                L"arrived\nURL: " +
                cut});
  EXPECT_EQ(AnswersTo(first), "HEAD - 0, GET bytes=65536-524287 229376");
  EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == old);
  // Block 0 from the old file, and half of blocks 1 to 7: blocks 1 to 3 whole.
  EXPECT_EQ(BlocksHeld(testfiles::ReadBytes(Partial(name)), now), 4);

  display_ = {};
  ok_ = net::StartDownload(Target(name), itest::FaultUrl(L"/ranges/good/1048576" + Wide(second)), 0,
                           progress_, display_, nullptr, options);
  EXPECT_TRUE(ok_);
  EXPECT_TRUE(display_.messages.empty());
  EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == now);
  EXPECT_EQ(AnswersTo(second),
            "HEAD - 0, GET bytes=262144-524287 262144, GET bytes=589824-1048575 458752");
}

// A broken transfer resumes with what its partial file holds, each block
// checked again: one cut shorter or changed since the last attempt gives
// only its whole, unchanged blocks.
TEST_F(BlockDownload, ABrokenTransferResumesWithWhatItHas) {
  const std::string now = RandomBytes(8 * kMiB, 7);
  const struct {
    const char* name;
    bool withOldFile;
    std::function<void(std::string&)> damage;  // to the partial file between the attempts
  } cases[] = {
      {"resume_new", false, nullptr},
      {"resume_old", true, nullptr},
      {"resume_truncated", false,
       [](std::string& partial) { partial.resize(partial.size() / 2 + 100); }},
      {"resume_altered", false, [](std::string& partial) { partial[2 * kBlock + 5] ^= 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".pak";
    const net::DownloadOptions options = Publish(name, now);
    const std::string old = RandomBytes(kMiB, 8);
    if (c.withOldFile) {
      ASSERT_TRUE(testfiles::WriteBytes(Target(name), old));
    }

    display_ = {};
    display_.breakAt = 60;
    const int64_t first = Fetch(name, options);
    EXPECT_FALSE(ok_);
    ASSERT_EQ(display_.messages.size(), 1u);
    EXPECT_EQ(display_.messages[0].rfind(L"Lỗi tải file: broken off", 0), 0u);
    // The player's file is untouched until the new one is whole.
    EXPECT_TRUE(c.withOldFile
                    ? testfiles::ReadBytes(Target(name)) == old
                    : ::GetFileAttributesW(Target(name).c_str()) == INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(::GetFileAttributesW(Partial(name).c_str()), INVALID_FILE_ATTRIBUTES);
    std::string partial = testfiles::ReadBytes(Partial(name));
    if (c.damage) {
      c.damage(partial);
      ASSERT_TRUE(testfiles::WriteBytes(Partial(name), partial));
    }
    const int64_t held = BlocksHeld(partial, now);

    display_ = {};
    const int64_t indexBefore = itest::BodyBytesServed("/blocks/" + name + ".vbix");
    const int64_t second = Fetch(name, options);
    EXPECT_TRUE(ok_);
    EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == now);
    // Only what is missing, and at most the block that was cut, comes again;
    // the index kept from the first attempt serves.
    EXPECT_GE(first, static_cast<int64_t>(now.size() * 6 / 10));
    EXPECT_EQ(second, static_cast<int64_t>(now.size()) - held * static_cast<int64_t>(kBlock));
    if (!c.damage) {
      EXPECT_LE(second, static_cast<int64_t>(now.size() * 4 / 10 + kBlock));
    }
    EXPECT_EQ(itest::BodyBytesServed("/blocks/" + name + ".vbix"), indexBefore);
    EXPECT_EQ(::GetFileAttributesW(Partial(name).c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

// The old file changes after it was searched for blocks and before they are
// copied from it: cut shorter, the copy stops at the first block no longer
// there and no later range is fetched, and the file is fetched whole;
// changed, the file's MD5 refuses the result, and a second pass fetches
// every block that the partial file does not hold right (all but the two
// fetched first). Either way the file lands right.
TEST_F(BlockDownload, AnOldFileThatChangesMidTransferStillLandsTheRightFile) {
  const std::string base = RandomBytes(4 * kMiB, 11);
  // Blocks 0 and 40 are new: the first range is fetched before any copy.
  std::string now = base;
  now.replace(0, kBlock, RandomBytes(kBlock, 12));
  now.replace(40 * kBlock, kBlock, RandomBytes(kBlock, 13));
  const struct {
    const char* name;
    std::string changedOld;
    int64_t fetched;  // body bytes of the file on the wire
  } cases[] = {
      {"old_truncated", base.substr(0, kMiB), static_cast<int64_t>(kBlock + 4 * kMiB)},
      {"old_altered", RandomBytes(4 * kMiB, 14), static_cast<int64_t>(4 * kMiB)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".pak";
    display_ = {};
    const net::DownloadOptions options = Publish(name, now);
    ASSERT_TRUE(testfiles::WriteBytes(Target(name), base));
    const std::wstring target = Target(name);
    const std::string& changed = c.changedOld;
    display_.atFirstProgress = [&] { ASSERT_TRUE(testfiles::WriteBytes(target, changed)); };
    EXPECT_EQ(Fetch(name, options), c.fetched);
    EXPECT_TRUE(ok_);
    EXPECT_TRUE(display_.messages.empty());
    EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == now);
    EXPECT_EQ(::GetFileAttributesW(Partial(name).c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

// Ranges over several connections at a test's pace: the rate taken every
// 100 ms, pieces of two blocks. Under /paced/ and /single/ nginx sends each
// connection 512 KiB/s, so the total grows with connections.
net::DownloadOptions Parallel(net::DownloadOptions options, int most = 4) {
  options.parallel.most = most;
  options.parallel.intervalMs = 100;
  options.parallel.pieceBytes = 2 * kBlock;
  return options;
}

TEST_F(BlockDownload, ABigFileComesOverSeveralConnectionsAtOnce) {
  const std::string now = RandomBytes(2 * kMiB, 21);
  const struct {
    const char* name;
    std::optional<std::string> old;
    int most;
    size_t leastConnections, mostConnections;
    std::string firstRange;  // of the first GET of the file, as the first connection alone asks
  } cases[] = {
      {"nothing held", std::nullopt, 4, 2, 4, "-"},
      {"the first quarter held", now.substr(0, kMiB / 2) + RandomBytes(3 * kMiB / 2, 22), 4, 2, 4,
       "bytes=524288-2097151"},
      {"one connection at most", std::nullopt, 1, 1, 1, "-"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "lanes" + std::to_string(n++) + ".pak";
    display_ = {};
    const net::DownloadOptions options = Parallel(Publish(name, now), c.most);
    if (c.old) {
      ASSERT_TRUE(testfiles::WriteBytes(Target(name), *c.old));
    }
    Fetch(name, options, "/paced/blocks/");
    EXPECT_TRUE(ok_);
    EXPECT_TRUE(display_.messages.empty());
    EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == now);
    EXPECT_EQ(::GetFileAttributesW(Partial(name).c_str()), INVALID_FILE_ATTRIBUTES);
    const std::string path = "/paced/blocks/" + name;
    const std::vector<itest::ServedRequest> served = itest::ServedRequests(path);
    const size_t connections = itest::ConnectionsFor(served, path).size();
    EXPECT_GE(connections, c.leastConnections);
    EXPECT_LE(connections, c.mostConnections);
    // The first connection, the HEAD's, asks as it would alone (nginx logs
    // a request when it ends: the one cut short comes late).
    ASSERT_GE(served.size(), 2u);
    ASSERT_EQ(served[0].method, "HEAD");
    const auto first = std::find_if(served.begin() + 1, served.end(), [&](const auto& r) {
      return r.connection == served[0].connection;
    });
    ASSERT_NE(first, served.end());
    EXPECT_EQ(first->range, c.firstRange);
    if (c.most == 1) {
      EXPECT_EQ(served.size(), 2u);
    }
    ASSERT_FALSE(display_.speedLines.empty());
    EXPECT_EQ(display_.speedLines.back().rfind(L"Tốc độ: Hoàn tất | ", 0), 0u);
  }
}

// nginx answers a second connection for the file at once with a 503: the
// transfer goes on over the first, and tries no further one.
TEST_F(BlockDownload, AServerThatRefusesASecondConnectionIsFetchedOverOne) {
  const std::string now = RandomBytes(2 * kMiB, 23);
  const std::string name = "single.pak";
  Fetch(name, Parallel(Publish(name, now)), "/single/blocks/");
  EXPECT_TRUE(ok_);
  EXPECT_TRUE(display_.messages.empty());
  EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == now);
  const std::string path = "/single/blocks/" + name;
  const std::vector<itest::ServedRequest> served = itest::ServedRequests(path);
  EXPECT_EQ(itest::ConnectionsFor(served, path).size(), 1u);
  EXPECT_EQ(std::count_if(served.begin(), served.end(),
                          [](const itest::ServedRequest& r) { return r.status == 503; }),
            1);
}

// Through a proxy, a café's squid above all, a further connection's range
// would cost the origin the whole file again: a big file comes over one
// connection, whether the proxy is the user's or its answers name one.
TEST_F(BlockDownload, ThroughAProxyABigFileComesOverOneConnection) {
  const std::string now = RandomBytes(2 * kMiB, 25);
  const struct {
    const char* name;
    bool cafe;           // squid as the user's proxy
    const char* folder;  // below the origin's root
  } cases[] = {
      {"the user's proxy", true, "/paced/blocks/"},
      {"an answer that names a proxy", false, "/paced-via/blocks/"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "proxied" + std::to_string(n++) + ".pak";
    display_ = {};
    std::optional<itest::UserProxySettings> proxy;
    if (c.cafe)
      proxy.emplace(itest::kProxyFixed, "127.0.0.1:" + std::to_string(itest::CafeCachePort()), "");
    Fetch(name, Parallel(Publish(name, now)), c.folder);
    EXPECT_TRUE(ok_);
    EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == now);
    const std::string path = c.folder + name;
    EXPECT_EQ(itest::ConnectionsFor(itest::ServedRequests(path), path).size(), 1u);
  }
}

// A break while several connections run: the blocks each wrote stay in the
// partial file where they belong (the far end of the file too), and the
// next attempt asks for none of them again.
TEST_F(BlockDownload, ABreakOverSeveralConnectionsKeepsEveryBlockTheyWrote) {
  const std::string now = RandomBytes(2 * kMiB, 24);
  const std::string name = "lanes_break.pak";
  const std::string path = "/paced/blocks/" + name;
  const net::DownloadOptions options = Parallel(Publish(name, now));
  display_.breakAt = 50;
  Fetch(name, options, "/paced/blocks/");
  EXPECT_FALSE(ok_);
  ASSERT_EQ(display_.messages.size(), 1u);
  EXPECT_EQ(display_.messages[0].rfind(L"Lỗi tải file: broken off", 0), 0u);
  const std::string partial = testfiles::ReadBytes(Partial(name));
  std::vector<bool> held(now.size() / kBlock);
  for (size_t b = 0; b < held.size(); ++b)
    held[b] = partial.size() >= (b + 1) * kBlock &&
              partial.compare(b * kBlock, kBlock, now, b * kBlock, kBlock) == 0;
  EXPECT_TRUE(std::count(held.begin() + held.size() / 2, held.end(), true) > 0);
  EXPECT_TRUE(std::count(held.begin(), held.end(), false) > 0);

  const size_t before = itest::ServedRequests(path).size();
  display_ = {};
  Fetch(name, options, "/paced/blocks/");
  EXPECT_TRUE(ok_);
  EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == now);
  const std::vector<itest::ServedRequest> served = itest::ServedRequests(path);
  for (size_t i = before; i < served.size(); ++i) {
    if (served[i].method != "GET") continue;
    unsigned long long first = 0, last = 0;
    ASSERT_EQ(std::sscanf(served[i].range.c_str(), "bytes=%llu-%llu", &first, &last), 2)
        << served[i].range;
    for (size_t b = first / kBlock; b <= last / kBlock; ++b)
      EXPECT_FALSE(held[b]) << "block " << b << " again in " << served[i].range;
  }
}

// A further connection whose range answer is wrong (the fault server shifts
// every range by a byte, and sends a GET without one at 1 MiB/s) is refused
// at its head; no further connection is tried, and the first one brings the file.
TEST_F(BlockDownload, ARangeAnsweredWrongOnAFurtherConnectionEndsTheFurtherOnes) {
  const size_t size = 2 * kMiB;
  const std::string now = itest::Pattern(0, size);
  const std::string name = "lanes_shifted.pak";
  const net::DownloadOptions options = Parallel(Publish(name, now));
  const std::string tag = "?lanes=" + itest::RunMark();
  ok_ =
      net::StartDownload(Target(name), itest::FaultUrl(Wide("/ranges/pacedshifted/2097152" + tag)),
                         0, progress_, display_, nullptr, options);
  EXPECT_TRUE(ok_);
  EXPECT_TRUE(display_.messages.empty());
  EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == now);
  EXPECT_EQ(AnswersTo(tag), "HEAD - 0, GET - 2097152, GET bytes=1966080-2097151 0");
  const std::vector<itest::FaultRequest> requests = itest::FaultRequests(tag);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[2].connection, requests[1].connection);
}

// The partial files a run keeps: those of files it still lacks, nothing else.
TEST(PartialFiles, ARunKeepsOnlyThePartialFilesOfFilesItStillLacks) {
  const std::wstring base = L"C:\\vdtest_partials";
  testfiles::RemoveTree(base);
  ::CreateDirectoryW(base.c_str(), nullptr);
  const std::string content = RandomBytes(4 * kBlock, 61);
  const std::string index = testfiles::BlockIndexFile(content, kBlock);
  ManifestEntry entry;
  entry.link = L"http://127.0.0.1/game/";
  entry.blockIndex = L"a.pak.vbix";
  entry.blockIndexSize = static_cast<int64_t>(index.size());
  entry.blockIndexSha256 = Wide(testfiles::Sha256Hex(index));
  entry.md5 = Wide(testfiles::Md5Hex(content));
  entry.fileSize = static_cast<int64_t>(content.size());
  const std::optional<net::BlockSource> a = update::BlockSourceOf(entry, base + L"\\a.pak", base);
  const std::optional<net::BlockSource> b =
      update::BlockSourceOf(entry, base + L"\\data\\b.pak", base);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->indexUrl, L"http://127.0.0.1/game/a.pak.vbix");
  EXPECT_NE(a->partialPath, b->partialPath);
  // One game file has one partial file, whatever the letter case.
  EXPECT_EQ(update::BlockSourceOf(entry, base + L"\\A.PAK", base)->partialPath, a->partialPath);

  ::CreateDirectoryW((base + L"\\AutoupdateVindoran.partial").c_str(), nullptr);
  // What a partial file holds is not fetched again, wherever it lies: further
  // connections fill it from both ends. Here its middle two blocks are lacking.
  std::string partial = content;
  partial.replace(kBlock, 2 * kBlock, std::string(2 * kBlock, '\0'));
  ASSERT_TRUE(testfiles::WriteBytes(a->partialPath, partial));
  ASSERT_TRUE(testfiles::WriteBytes(a->partialPath + L".vbix", index));
  EXPECT_EQ(update::SizeToFetch(entry, base + L"\\a.pak", base), static_cast<int64_t>(2 * kBlock));
  // Without the entry's index kept beside it, nothing in it counts.
  for (const std::wstring& path : {b->partialPath, b->partialPath + L".vbix"})
    ASSERT_TRUE(testfiles::WriteBytes(path, std::string(300, 'x')));
  EXPECT_EQ(update::SizeToFetch(entry, base + L"\\data\\b.pak", base), entry.fileSize);

  Display display;
  update::RemovePartialsExcept(base, {base + L"\\a.pak"}, display);
  EXPECT_NE(::GetFileAttributesW(a->partialPath.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(::GetFileAttributesW((a->partialPath + L".vbix").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(::GetFileAttributesW(b->partialPath.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(::GetFileAttributesW((b->partialPath + L".vbix").c_str()), INVALID_FILE_ATTRIBUTES);
  update::RemovePartialsExcept(base, {}, display);
  EXPECT_EQ(::GetFileAttributesW((base + L"\\AutoupdateVindoran.partial").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(display.messages, std::vector<std::wstring>{});

  // An entry without an index, or without the MD5 to check by, is fetched whole.
  ManifestEntry plain = entry;
  plain.blockIndex.clear();
  EXPECT_FALSE(update::BlockSourceOf(plain, base + L"\\a.pak", base));
  ManifestEntry noMd5 = entry;
  noMd5.md5.clear();
  EXPECT_FALSE(update::BlockSourceOf(noMd5, base + L"\\a.pak", base));
  EXPECT_EQ(update::SizeToFetch(plain, base + L"\\a.pak", base), entry.fileSize);
  testfiles::RemoveTree(base);
}

}  // namespace
