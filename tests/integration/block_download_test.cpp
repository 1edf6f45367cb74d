// Downloads with a block index against nginx: only what the player lacks
// crosses the wire (counted in nginx's access log), and every way the index
// or the ranges can fail still ends in the right file.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "digests.h"
#include "net/download.h"
#include "servers.h"
#include "test_files.h"
#include "update/manifest_entry.h"
#include "update/partial_files.h"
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

struct Display : net::DownloadDisplay {
  std::vector<std::wstring> messages;
  std::vector<std::wstring> speedLines;
  // A transfer that reaches this percentage is broken off, as when the
  // updater is ended.
  int breakAt = 101;
  void ShowFileProgress(int percent, const std::optional<std::wstring>& speedLine) override {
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
    return itest::BodyBytesServed(folder + name + " ") - before;
  }

  const std::wstring dir_ = L"C:\\vdtest_blocks";
  net::TransferProgress progress_{net::NumberFormat{L",", L"."}};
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
// fetched whole once more and lands right.
TEST_F(BlockDownload, AnUnusableIndexOrRangeEndsInTheWholeFile) {
  const std::string old = RandomBytes(4 * kMiB, 5);
  const std::string now = old.substr(0, 2 * kMiB) + RandomBytes(kMiB, 6) + old.substr(3 * kMiB);
  const std::string goodIndex = testfiles::BlockIndexFile(now);
  std::string flipped = goodIndex;
  flipped[40] ^= 1;
  // An index the entry vouches for that describes other bytes: the blocks
  // it finds make a file of the wrong MD5.
  const std::string otherIndex = testfiles::BlockIndexFile(old);
  const struct {
    const char* name;
    std::string served, entry;
    const char* folder;
    int64_t least, most;
  } cases[] = {
      {"index not as the entry says", flipped, goodIndex, "/blocks/", 4 * kMiB, 4 * kMiB},
      {"index of other bytes", otherIndex, otherIndex, "/blocks/", 4 * kMiB, 4 * kMiB},
      {"index unreadable", "VBIX junk", "VBIX junk", "/blocks/", 4 * kMiB, 4 * kMiB},
      // The server sends the whole file for the range: taken, not fetched twice.
      {"ranges ignored", goodIndex, goodIndex, "/whole/blocks/", 4 * kMiB, 4 * kMiB},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "refused" + std::to_string(n++) + ".pak";
    display_ = {};
    const net::DownloadOptions options = Publish(name, now, c.served, c.entry);
    ASSERT_TRUE(testfiles::WriteBytes(Target(name), old));
    const int64_t fetched = Fetch(name, options, c.folder);
    EXPECT_TRUE(ok_) << c.name;
    EXPECT_TRUE(display_.messages.empty()) << c.name;
    EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == now) << c.name;
    EXPECT_GE(fetched, c.least) << c.name;
    EXPECT_LE(fetched, c.most) << c.name;
    EXPECT_EQ(::GetFileAttributesW(Partial(name).c_str()), INVALID_FILE_ATTRIBUTES) << c.name;
  }
}

// A server whose range answers cannot be used: the file comes whole, and right.
TEST_F(BlockDownload, RangeAnswersThatCannotBeUsedEndInTheWholeFile) {
  const size_t size = kMiB;
  const std::string now = itest::Pattern(0, size);
  // The pattern repeats, so a few hundred bytes of it more than a block hold
  // every block: the old file shares the first block and nothing else.
  const std::string old = now.substr(0, kBlock) + RandomBytes(size - kBlock, 9);
  for (const char* mode : {"good", "shifted", "416"}) {
    const std::string name = std::string("ranges_") + mode + ".pak";
    display_ = {};
    net::DownloadOptions options = Publish(name, now);
    ASSERT_TRUE(testfiles::WriteBytes(Target(name), old));
    ok_ = net::StartDownload(
        Target(name), itest::FaultUrl(L"/ranges/" + Wide(mode) + L"/" + std::to_wstring(size)), 0,
        progress_, display_, nullptr, options);
    EXPECT_TRUE(ok_) << mode;
    EXPECT_TRUE(display_.messages.empty()) << mode;
    EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == now) << mode;
    EXPECT_EQ(::GetFileAttributesW(Partial(name).c_str()), INVALID_FILE_ATTRIBUTES) << mode;
    // Only the good server's answers make a block transfer: 15 blocks fetched.
    const std::wstring done = display_.speedLines.empty() ? L"" : display_.speedLines.back();
    EXPECT_EQ(done, std::string(mode) == "good" ? L"Tốc độ: Hoàn tất | 0.94/0.94 MB"
                                                : L"Tốc độ: Hoàn tất | 1.00/1.00 MB")
        << mode;
  }
}

TEST_F(BlockDownload, ABrokenTransferResumesWithWhatItHas) {
  const std::string now = RandomBytes(8 * kMiB, 7);
  for (const bool withOldFile : {false, true}) {
    const std::string name = withOldFile ? "resume_old.pak" : "resume_new.pak";
    const net::DownloadOptions options = Publish(name, now);
    const std::string old = RandomBytes(kMiB, 8);
    if (withOldFile) {
      ASSERT_TRUE(testfiles::WriteBytes(Target(name), old));
    }

    display_ = {};
    display_.breakAt = 60;
    const int64_t first = Fetch(name, options);
    EXPECT_FALSE(ok_);
    ASSERT_EQ(display_.messages.size(), 1u);
    EXPECT_EQ(display_.messages[0].rfind(L"Lỗi tải file: broken off", 0), 0u);
    // The player's file is untouched until the new one is whole.
    EXPECT_TRUE(withOldFile
                    ? testfiles::ReadBytes(Target(name)) == old
                    : ::GetFileAttributesW(Target(name).c_str()) == INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(::GetFileAttributesW(Partial(name).c_str()), INVALID_FILE_ATTRIBUTES);

    display_ = {};
    const int64_t indexBefore = itest::BodyBytesServed("/blocks/" + name + ".vbix");
    const int64_t second = Fetch(name, options);
    EXPECT_TRUE(ok_);
    EXPECT_TRUE(testfiles::ReadBytes(Target(name)) == now);
    // Only what is missing, and at most the block that was cut, comes again;
    // the index kept from the first attempt serves.
    EXPECT_GE(first, static_cast<int64_t>(now.size() * 6 / 10));
    EXPECT_LE(second, static_cast<int64_t>(now.size() * 4 / 10 + kBlock));
    EXPECT_EQ(itest::BodyBytesServed("/blocks/" + name + ".vbix"), indexBefore);
    EXPECT_EQ(::GetFileAttributesW(Partial(name).c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

// The partial files a run keeps: those of files it still lacks, nothing else.
TEST(PartialFiles, ARunKeepsOnlyThePartialFilesOfFilesItStillLacks) {
  const std::wstring base = L"C:\\vdtest_partials";
  testfiles::RemoveTree(base);
  ::CreateDirectoryW(base.c_str(), nullptr);
  ManifestEntry entry;
  entry.link = L"http://127.0.0.1/game/";
  entry.blockIndex = L"a.pak.vbix";
  entry.blockIndexSize = 100;
  entry.blockIndexSha256 = std::wstring(64, L'a');
  entry.md5 = std::wstring(32, L'b');
  entry.fileSize = 1000;
  const std::optional<net::BlockSource> a = update::BlockSourceOf(entry, base + L"\\a.pak", base);
  const std::optional<net::BlockSource> b =
      update::BlockSourceOf(entry, base + L"\\data\\b.pak", base);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->indexUrl, L"http://127.0.0.1/game/a.pak.vbix");
  EXPECT_NE(a->partialPath, b->partialPath);
  // One game file has one partial file, whatever the letter case.
  EXPECT_EQ(update::BlockSourceOf(entry, base + L"\\A.PAK", base)->partialPath, a->partialPath);

  ::CreateDirectoryW((base + L"\\AutoupdateVindoran.partial").c_str(), nullptr);
  for (const std::wstring& path :
       {a->partialPath, a->partialPath + L".vbix", b->partialPath, b->partialPath + L".vbix"})
    ASSERT_TRUE(testfiles::WriteBytes(path, std::string(300, 'x')));
  // What a partial file holds is not fetched again.
  EXPECT_EQ(update::SizeToFetch(entry, base + L"\\a.pak", base), 700);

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
  EXPECT_EQ(update::SizeToFetch(plain, base + L"\\a.pak", base), 1000);
  testfiles::RemoveTree(base);
}

}  // namespace
