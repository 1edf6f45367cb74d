// How many connections a big file's ranges go over: one at first, one more
// while the total rate grows with each, none more once a further one is
// refused. Pure; the rates come in as arguments.
#pragma once

namespace net {

class ConnectionGrowth {
 public:
  // `most` connections at most, the first included.
  explicit ConnectionGrowth(int most) : most_(most < 1 ? 1 : most) {}

  // The total rate over every connection in the interval just ended (any
  // unit, the same each time); true when one more connection should open
  // now. The interval after an opening is the new connection's start and
  // is not judged; the next ones are judged together, two at least and
  // four at most, so that one slow interval of a lossy line decides nothing.
  // The first connection alone is first left to come up to speed (its rate
  // no longer a tenth above the interval before), so that its own start is
  // not taken for what a second one adds. A connection found worth nothing
  // is judged once more some seconds later, against the same rate before
  // it: a lossy line's slow spell is not taken for a full line twice.
  bool Measured(double rate);
  // A further connection could not be had (refused, a 503 or 429, broken):
  // the transfer stays with the connections that work.
  void Refused();

  int count() const { return count_; }

 private:
  bool AloneMeasured(double rate);
  bool Add();

  int most_;
  int count_ = 1;
  double before_ = -1;    // the rate before the last opening; -1: none measured yet
  double judgedSum_ = 0;  // of the intervals judged since the last opening
  int judged_ = 0;
  double last_ = 0;  // the interval before, while the first connection is alone
  bool starting_ = false;
  int resting_ = 0;      // intervals left before the one retry
  bool rebase_ = false;  // the retry's first judgement: a new rate to raise
  bool retried_ = false;
  bool settled_ = false;
};

}  // namespace net
