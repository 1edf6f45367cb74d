/*
 * Computes the peak extra disk space of a run and words the message for when it does not fit.
 */
#include "update/room_plan.h"

#include <algorithm>

namespace update {

int64_t PeakRoomNeeded(const std::vector<PlannedFile>& files) {
  int64_t before = 0;  // what the files already brought changed, freed space negative
  int64_t peak = 0;
  for (const PlannedFile& f : files) {
    const int64_t writing = f.size + f.beside - f.held;
    peak = std::max(peak, before + writing);
    // `beside` is gone by now. For 100 replacing 80, then 50 replacing nothing, the peak is
    // max(100, 20 + 50) = 100.
    before += f.size - f.held - f.replaced;
  }
  return peak;
}

std::wstring NoRoomText(int64_t needed, int64_t free, const net::NumberFormat& format) {
  return L"Lỗi: Ổ đĩa không đủ chỗ trống để cập nhật\nCần: " + net::FormatSize(needed, format) +
         L"\nCòn trống: " + net::FormatSize(free, format) +
         L"\nHãy xóa bớt dữ liệu trên ổ đĩa rồi nhấn [Cập nhật lại] để thử lại.";
}

}  // namespace update
