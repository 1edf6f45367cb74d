#include "transfer/connection_growth.h"

namespace net {
namespace {

// A connection that adds less than this share of the rate before it is not
// worth another: the line, or the server, is full.
constexpr double kMargin = 0.1;
// Intervals judged together: a lossy long line's rate jumps from one to the
// next, so none decides alone, and a connection is found worth nothing only
// after the most.
constexpr int kLeastLooks = 2;
constexpr int kMostLooks = 4;
// Intervals the first connection is given to come up to speed, at most.
constexpr int kMostStartLooks = 10;
// A connection found worth nothing may have met a slow spell of a lossy
// line: after this many intervals it is judged once more.
constexpr int kRestLooks = 10;

}  // namespace

bool ConnectionGrowth::Measured(double rate) {
  if (settled_) return false;
  if (resting_ > 0) {
    --resting_;
    return false;
  }
  if (starting_) {
    starting_ = false;
    return false;
  }
  if (before_ < 0) return AloneMeasured(rate);
  judgedSum_ += rate;
  if (++judged_ < kLeastLooks) return false;
  const double mean = judgedSum_ / judged_;
  if (mean < before_ * (1 + kMargin)) {
    if (judged_ < kMostLooks) return false;
    if (retried_) {
      settled_ = true;
    } else {
      retried_ = true;
      resting_ = kRestLooks;
      judgedSum_ = 0;
      judged_ = 0;
    }
    return false;
  }
  before_ = mean;
  judgedSum_ = 0;
  judged_ = 0;
  return Add();
}

bool ConnectionGrowth::AloneMeasured(double rate) {
  const bool steady = ++judged_ >= kLeastLooks && rate < last_ * (1 + kMargin);
  const double before = last_;
  last_ = rate;
  if (!steady && judged_ < kMostStartLooks) return false;
  // What it carries now, its start left out.
  before_ = (before + rate) / 2;
  judged_ = 0;
  return Add();
}

void ConnectionGrowth::Refused() {
  if (count_ > 1) --count_;
  settled_ = true;
  starting_ = false;
}

bool ConnectionGrowth::Add() {
  if (count_ >= most_) {
    settled_ = true;
    return false;
  }
  ++count_;
  starting_ = true;
  return true;
}

}  // namespace net
