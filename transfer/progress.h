// What one progress report of a transfer shows: the percentage always, the
// speed-and-size text at most once a second and once at completion. Pure;
// the clocks come in as arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "transfer/size_text.h"

namespace net {

// Carried from report to report and from file to file, for the whole process.
struct ProgressState {
  int64_t lastTotal = 0;
  bool completionShown = false;
  int64_t lastTextUpdate = 0;  // steady clock, ns; 0: not yet for this transfer
};

struct ProgressView {
  int percent = 0;
  std::optional<std::wstring> text;  // set when the speed line is due
};

// total: content length (-1 unknown); current: body bytes so far;
// steadyNowNs: monotonic clock; elapsedSeconds: whole seconds since the GET
// began on the wall clock (without sign). When `text` is set the caller shows
// it and then stores its steady clock reading in state.lastTextUpdate.
ProgressView NextProgress(ProgressState& state, int64_t total, int64_t current, int64_t steadyNowNs,
                          int64_t elapsedSeconds, const NumberFormat& format);

// The least time between two hand-overs that only move the bar: under Wine
// a repaint of the themed bar and its label costs about 2 ms of CPU, and on
// a fast link the percentage changes more often than a screen shows it.
constexpr int64_t kBarHandOverGapNs = 50000000;

// Whether `view` goes to the window now, the last hand-over having shown
// `shownPercent` at `shownAtNs` (steady clock): a due speed line always; a
// new percentage when it is 100 or when the last hand-over is `gapNs` old;
// a percentage held back goes with a later report.
bool HandOverDue(const ProgressView& view, int shownPercent, int64_t shownAtNs, int64_t steadyNowNs,
                 int64_t gapNs);

}  // namespace net
