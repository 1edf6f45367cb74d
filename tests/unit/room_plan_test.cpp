// The room a run needs, file after file, and the message when it is not there.
#include "update/room_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int64_t kMiB = 1 << 20;

// Takes all its sizes in MiB, so the tables stay readable, and fills the entry in bytes.
update::PlannedFile File(int64_t size, int64_t replaced, int64_t held = 0, int64_t beside = 0) {
  update::PlannedFile f;
  f.size = size * kMiB;
  f.replaced = replaced * kMiB;
  f.held = held * kMiB;
  f.beside = beside * kMiB;
  return f;
}

// A file needs its size and what lies beside it, less what is already held, on top of the balance
// the files before it left. Replacing 10 MiB with 4 needs 4 and leaves a balance of -6, so a new
// file of 8 then needs only 2, and the peak is 4. In the other order it is 8 + 4 = 12.
TEST(PeakRoomNeeded, EachNewFileBesideTheOldOneAfterWhatTheOthersFreed) {
  using Files = std::vector<update::PlannedFile>;
  const struct Case {
    const char* what;
    Files files;
    int64_t neededMiB;
  } cases[] = {
      {"nothing", {}, 0},
      {"a new file", {File(10, 0)}, 10},
      {"the old file stays until the new one is whole", {File(10, 10)}, 10},
      {"two new files", {File(5, 0), File(3, 0)}, 8},
      {"room a smaller file freed serves the next", {File(4, 10), File(8, 0)}, 4},
      {"the same files the other way round", {File(8, 0), File(4, 10)}, 12},
      {"only shrinking", {File(2, 10), File(1, 5)}, 2},
      {"a block transfer: its index beside it, what an earlier attempt holds",
       {File(10, 10, 6, 1)},
       5},
      {"a whole temporary copy left by an ended run", {File(10, 0, 10), File(3, 0)}, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(update::PeakRoomNeeded(c.files), c.neededMiB * kMiB) << c.what;
}

TEST(NoRoomText, NamesWhatIsNeededAndWhatIsFree) {
  // 25060000 / 2^20 is about 23.899, so the expected 23,9 also shows rounding rather than cutting
  // off.
  EXPECT_EQ(update::NoRoomText(64 * kMiB, 25060000, net::NumberFormat{L".", L","}),
            L"Lỗi: Ổ đĩa không đủ chỗ trống để cập nhật\nCần: 64,0 MB\nCòn trống: 23,9 MB\n"
            L"Hãy xóa bớt dữ liệu trên ổ đĩa rồi nhấn [Cập nhật lại] để thử lại.");
}

}  // namespace
