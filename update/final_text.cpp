#include "update/final_text.h"

namespace update {
namespace {

std::wstring IncompleteText(int files) {
  return L"Cập nhật chưa hoàn tất: " + std::to_wstring(files) +
         L" tệp tin tải về không thành công. Hãy nhấn [Cập nhật lại] để thử lại.";
}

}  // namespace

std::wstring FinishedText(int failed, int startupVersion, int finishVersion) {
  if (failed > 0) return IncompleteText(failed);
  if (startupVersion >= finishVersion)
    return L"Cập nhật phiên bản mới nhất [" + std::to_wstring(finishVersion) +
           L"] hãy nhấn [Vào Game] để bắt đầu";
  return L"Cập nhật thành công từ phiên bản [" + std::to_wstring(startupVersion) +
         L"] lên phiên bản [" + std::to_wstring(finishVersion) +
         L"], hãy nhấn [Vào Game] để bắt đầu";
}

std::wstring UpToDateText(int refused, int finishVersion) {
  if (refused > 0) return IncompleteText(refused);
  return L"Game đã ở phiên bản mới nhất [" + std::to_wstring(finishVersion) +
         L"], hãy nhấn [Vào Game] để bắt đầu";
}

}  // namespace update
