// Digests and the local file check, on real files through the real CryptoAPI.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "transfer/file_probe.h"
#include "transfer/kept_on_success.h"
#include "update/local_check.h"
#include "win/handles.h"

namespace {

using namespace std::string_literals;

class LocalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    base_ = std::wstring(temp) + L"vd_local_check";
    ::CreateDirectoryW(base_.c_str(), nullptr);
    ::CreateDirectoryW((base_ + L"\\data").c_str(), nullptr);
  }
  void TearDown() override {
    for (const wchar_t* f : {L"\\a.bin", L"\\data\\b.bin", L"\\big.bin", L"\\downloadconfig.json"})
      ::DeleteFileW((base_ + f).c_str());
    ::RemoveDirectoryW((base_ + L"\\data").c_str());
    ::RemoveDirectoryW(base_.c_str());
  }
  void Write(const std::wstring& relative, const std::string& bytes) {
    win::FileHandle file(::CreateFileW((base_ + relative).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  std::wstring base_;
};

TEST_F(LocalFiles, Md5KnownVectors) {
  struct Case {
    std::string bytes;
    const wchar_t* digest;
  } cases[] = {
      {"", L"d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", L"9e107d9d372bb6826bd81d3542a419d6"},
  };
  for (const Case& c : cases) {
    Write(L"\\a.bin", c.bytes);
    EXPECT_EQ(net::FileMd5Hex(base_ + L"\\a.bin"), c.digest) << c.bytes;
  }
  EXPECT_EQ(net::FileMd5Hex(base_ + L"\\missing.bin"), L"");
}

TEST_F(LocalFiles, Md5OfAFileLargerThanTheBuffer) {
  // 1 MiB + 3 bytes of "a": the digest must span the buffer's refill.
  Write(L"\\big.bin", std::string(1048576 + 3, 'a'));
  EXPECT_EQ(net::FileMd5Hex(base_ + L"\\big.bin"), L"ff2c8815ad9e7686a3ae921be4fafaa9");
  EXPECT_EQ(net::FileSizeOf(base_ + L"\\big.bin"), 1048576 + 3);
  EXPECT_EQ(net::FileSizeOf(base_ + L"\\missing.bin"), -1);
}

// The digest's provider context is kept like this; a stand-in handle kind
// counts how often one is released.
int fakeReleases = 0;
struct FakeContextTraits {
  using Type = int;
  static Type Invalid() { return 0; }
  static void Close(Type) { ++fakeReleases; }
};
using FakeContext = win::Unique<FakeContextTraits>;

TEST(Md5Context, AFailedAcquisitionIsTriedAgainAndASuccessKept) {
  fakeReleases = 0;
  {
    net::KeptOnSuccess<FakeContext> kept;
    const int answers[] = {0, 7, 9};  // a failure, then two contexts
    int calls = 0;
    auto acquire = [&] { return FakeContext(answers[calls++]); };
    EXPECT_EQ(kept.Get(acquire), 0);
    EXPECT_EQ(kept.Get(acquire), 7);  // the failure was not kept
    EXPECT_EQ(kept.Get(acquire), 7);  // the context was
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(fakeReleases, 0);
  }
  EXPECT_EQ(fakeReleases, 1);
}

TEST_F(LocalFiles, NeedsUpdateRules) {
  Write(L"\\a.bin", "abc");  // md5 900150983cd24fb0d6963f7d28e17f72, 3 bytes
  const std::wstring good = L"900150983CD24FB0D6963F7D28E17F72";  // capitals still match
  const std::wstring bad = L"00000000000000000000000000000000";
  struct Case {
    std::wstring name;
    const wchar_t* checkType;
    std::wstring md5;
    int64_t size;
    bool preferMd5;
    bool expected;
  } cases[] = {
      {L"missing.bin", L"none", L"", 0, false, true},
      {L"a.bin", L"md5", good, 0, false, false},
      {L"a.bin", L"md5", bad, 3, false, true},
      {L"a.bin", L"md5", L"", 3, false, true},  // empty digest: always fetched
      {L"a.bin", L"md5", L"", 3, true, true},
      {L"a.bin", L"fileSize", L"", 3, false, false},
      {L"a.bin", L"fileSize", L"", 4, false, true},
      {L"a.bin", L"fileSize", bad, 3, false, false},  // size decides at start-up
      {L"a.bin", L"fileSize", bad, 3, true, true},    // the digest decides on re-update
      {L"a.bin", L"fileSize", good, 4, true, false},
      {L"a.bin", L"MD5", bad, 0, false, false},  // unknown check types keep the file
      {L"a.bin", L"", bad, 0, false, false},
      {L"a.bin", L"", bad, 0, true, true},
      {L"downloadconfig.json", L"md5", bad, 0, true, false},  // never through the list
      // Refused: Windows would read each as the name before its NUL, dot or blank.
      {L"downloadconfig.json\0"s, L"md5", bad, 0, true, false},
      {L"a.bin\0"s, L"md5", bad, 0, true, false},
      {L"a.bin\0.txt"s, L"", bad, 0, true, false},
      {L"a.bin.", L"md5", bad, 0, true, false},
      {L"a.bin ", L"fileSize", L"", 4, false, false},
  };
  for (const Case& c : cases) {
    ManifestEntry e;
    e.name = c.name;
    e.path = L"/";
    e.checkType = c.checkType;
    e.md5 = c.md5;
    e.fileSize = c.size;
    EXPECT_EQ(update::NeedsUpdate(e, base_, c.preferMd5), c.expected)
        << testing::PrintToString(c.name) << " " << c.checkType << " " << c.size << " "
        << c.preferMd5;
  }
}

TEST_F(LocalFiles, AFileHeldForWritingCountsAsOutdatedUnderMd5) {
  Write(L"\\data\\b.bin", "abc");
  win::FileHandle writer(::CreateFileW((base_ + L"\\data\\b.bin").c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(writer);
  ManifestEntry e;
  e.name = L"b.bin";
  e.path = L"/data/";
  e.checkType = L"md5";
  e.md5 = L"900150983cd24fb0d6963f7d28e17f72";
  EXPECT_TRUE(update::NeedsUpdate(e, base_, false));
  e.checkType = L"fileSize";
  e.fileSize = 3;
  e.md5.clear();
  EXPECT_FALSE(update::NeedsUpdate(e, base_, false));  // the size probe shares writing
}

}  // namespace
