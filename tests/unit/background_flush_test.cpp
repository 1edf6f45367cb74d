#include "transfer/background_flush.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/handles.h"

namespace {

constexpr int64_t kStep = 1 << 20;

class BackgroundFlushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"vd_background_flush.bin";
    file_.reset(::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file_);
  }
  void TearDown() override {
    file_.reset();
    ::DeleteFileW(path_.c_str());
  }

  // Appends up to `total` bytes and tells `flush`.
  void WriteUpTo(net::BackgroundFlush& flush, int64_t total) {
    std::vector<char> bytes(static_cast<size_t>(total - written_), 'x');
    DWORD done = 0;
    ASSERT_TRUE(
        ::WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
    written_ = total;
    flush.Written(total);
  }

  // The flushes done once the flusher has had time for `expected` of them.
  static int64_t FlushesAfterWaitingFor(const net::BackgroundFlush& flush, int64_t expected) {
    for (int i = 0; i < 500 && flush.flushes() < expected; ++i) ::Sleep(10);
    ::Sleep(50);  // room for one too many to show
    return flush.flushes();
  }

  std::wstring path_;
  win::FileHandle file_;
  int64_t written_ = 0;
};

// One flush for each step the file passes, however the writes fall, and none
// before the first step: a small download never pays for a thread.
TEST_F(BackgroundFlushTest, FlushesOncePerStepPassed) {
  net::BackgroundFlush flush(file_.get(), kStep);
  const struct {
    int64_t total;
    int64_t flushes;
  } cases[] = {
      {kStep / 2, 0},          // below the first step
      {kStep - 1, 0},          // just below it
      {kStep, 1},              // exactly on it
      {kStep + kStep / 2, 1},  // within the second step
      {4 * kStep + 7, 2},      // a write over several steps asks once
      {5 * kStep - 1, 2},      // the next one is due at the next whole step
      {5 * kStep, 3},
  };
  for (const auto& c : cases) {
    WriteUpTo(flush, c.total);
    EXPECT_EQ(FlushesAfterWaitingFor(flush, c.flushes), c.flushes) << "at " << c.total;
  }
}

// Destroyed while a flush may be running or asked for: it waits and ends,
// and the file is whole and still usable by its owner.
TEST_F(BackgroundFlushTest, EndsWithAFlushUnderWay) {
  {
    net::BackgroundFlush flush(file_.get(), kStep);
    for (int64_t total = kStep; total <= 8 * kStep; total += kStep) WriteUpTo(flush, total);
  }
  EXPECT_TRUE(::FlushFileBuffers(file_.get()));
  LARGE_INTEGER size{};
  ASSERT_TRUE(::GetFileSizeEx(file_.get(), &size));
  EXPECT_EQ(size.QuadPart, 8 * kStep);
}

}  // namespace
