#include "transfer/progress.h"

namespace net {

ProgressView NextProgress(ProgressState& state, int64_t total, int64_t current, int64_t steadyNowNs,
                          int64_t elapsedSeconds, const NumberFormat& format) {
  if (current == 0 || total != state.lastTotal) {
    state.completionShown = false;
    state.lastTotal = total;
    state.lastTextUpdate = 0;
  }
  ProgressView view;
  if (total >= 1) {
    int64_t percent = current * 100 / total;
    view.percent = static_cast<int>(percent > 100 ? 100 : percent);
  }
  const bool complete = view.percent >= 100 && current >= total && total > 0;
  const bool due = state.lastTextUpdate == 0 || steadyNowNs - state.lastTextUpdate >= 1000000000 ||
                   (complete && !state.completionShown);
  if (!due) return view;

  double speed = elapsedSeconds >= 1 ? current / 1024.0 / elapsedSeconds / 1024.0 : 0.0;
  std::wstring text;
  if (complete) {
    text = L"Tốc độ: Hoàn tất | ";
    state.completionShown = true;
  } else if (speed > 0.05) {
    text = L"Tốc độ: " + FormatNumber(speed, 2, format) + L" MB/s | ";
  } else {
    text = L"Tốc độ: đang tính... | ";
  }
  text += FormatNumber(current / 1048576.0, 2, format) + L"/" +
          FormatNumber(total / 1048576.0, 2, format) + L" MB";
  view.text = std::move(text);
  return view;
}

bool HandOverDue(const ProgressView& view, int shownPercent, int64_t shownAtNs, int64_t steadyNowNs,
                 int64_t gapNs) {
  if (view.text) return true;
  if (view.percent == shownPercent) return false;
  return view.percent == 100 || steadyNowNs - shownAtNs >= gapNs;
}

}  // namespace net
