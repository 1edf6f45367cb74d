// Further connections for a block transfer's missing ranges: while the
// first connection goes through the file from its front as it would alone,
// each further one takes pieces from the file's end down, on a thread and
// a client of its own, and writes them where they belong in the partial
// file through a handle of its own. The first connection stops where the
// pieces taken begin. How many run is ConnectionGrowth's call.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transfer/connection_growth.h"
#include "transfer/download.h"
#include "transfer/range_plan.h"

namespace net {

struct LaneJob {
  const std::wstring& url;
  const std::wstring& partialPath;  // open, with write sharing, while the lanes run
  uint64_t fileSize;
  const DownloadTimeouts& timeouts;
  const ParallelRanges& parallel;
  bool revalidate;  // as the first connection asks
};

// All members but the destructor are for the first connection's thread.
class RangeLanes {
 public:
  // `pieces`: what further connections may take, in file order.
  RangeLanes(const LaneJob& job, std::vector<ByteRange> pieces);
  // Ends every further connection and waits for it.
  ~RangeLanes();
  RangeLanes(const RangeLanes&) = delete;
  RangeLanes& operator=(const RangeLanes&) = delete;

  // The first connection goes on from `offset`; false when further ones took it.
  bool MoveTo(uint64_t offset);
  // Of `n` bytes at the first connection's position, how many it may write
  // before what further ones took; its position moves past them.
  uint64_t Advance(uint64_t n);
  // After each piece the first connection received, with its own body
  // bytes so far: takes the total rate once an interval is over and opens a
  // further connection when ConnectionGrowth says so.
  void Tick(int64_t firstBytes);
  // Body bytes further connections received.
  int64_t Fetched() const { return fetched_.load(); }

  // Waits for the further connections to end (calling `meanwhile` now and
  // then) and opens no more; the pieces they wrote whole, in no order. What
  // they left undone is the first connection's: a lane ends at a refusal, a
  // break or a time-out, and at an answer that is not its range, after which
  // no lane goes on.
  std::vector<ByteRange> Finish(const std::function<void()>& meanwhile);

 private:
  bool Claim(ByteRange& piece);
  // A piece under way ended, whole or not; under the lock.
  void Ended(const ByteRange& piece, bool whole);
  void Lane();
  void Fetch(const ByteRange& piece, class HttpClient& client, HANDLE file);

  const LaneJob job_;
  std::vector<ByteRange> pieces_;
  ConnectionGrowth growth_;

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  size_t untaken_;                 // pieces_[0, untaken_) are not taken
  uint64_t position_ = 0;          // the first connection's
  uint64_t taken_;                 // the lowest offset taken; the file's size when none
  std::vector<ByteRange> active_;  // taken, under way
  std::vector<ByteRange> done_;
  int running_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> fetched_{0};

  ULONGLONG intervalStart_ = 0;
  int64_t totalAtStart_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace net
