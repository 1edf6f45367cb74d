#include "transfer/range_lanes.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>

#include "client/http_client.h"
#include "http/content_range.h"
#include "transfer/file_sink.h"
#include "win/error.h"
#include "win/handles.h"

namespace net {
namespace {

// The answer to a range is not the range: no further connection asks this
// server for one again, and the first connection fetches what is left.
struct WrongAnswer {};
// The transfer ends: a lane stops where it is.
struct Stopped {};

// How often a waiting first connection lets the display move.
constexpr DWORD kWaitStepMs = 100;

}  // namespace

RangeLanes::RangeLanes(const LaneJob& job, std::vector<ByteRange> pieces)
    : job_(job),
      pieces_(std::move(pieces)),
      growth_(job.parallel.most),
      untaken_(pieces_.size()),
      taken_(job.fileSize) {}

RangeLanes::~RangeLanes() {
  stop_ = true;
  for (std::thread& thread : threads_) thread.join();
}

bool RangeLanes::MoveTo(uint64_t offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (offset >= taken_) return false;
  position_ = offset;
  return true;
}

uint64_t RangeLanes::Advance(uint64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t allowed = std::min(n, taken_ - std::min(taken_, position_));
  position_ += allowed;
  return allowed;
}

void RangeLanes::Tick(int64_t firstBytes) {
  const ULONGLONG now = ::GetTickCount64();
  const int64_t total = firstBytes + fetched_.load();
  if (intervalStart_ == 0) {
    intervalStart_ = now;
    totalAtStart_ = total;
    return;
  }
  const ULONGLONG elapsed = now - intervalStart_;
  if (elapsed < job_.parallel.intervalMs) return;
  const double rate = static_cast<double>(total - totalAtStart_) / static_cast<double>(elapsed);
  intervalStart_ = now;
  totalAtStart_ = total;
  std::lock_guard<std::mutex> lock(mutex_);
  // Nothing left for a further connection: it would open for nothing.
  if (stop_ || untaken_ == 0 || pieces_[untaken_ - 1].offset < position_) return;
  if (!growth_.Measured(rate)) return;
  ++running_;
  try {
    threads_.emplace_back([this] { Lane(); });
  } catch (const std::system_error&) {
    // No thread to be had: the transfer goes on with those it has.
    --running_;
    growth_.Refused();
  }
}

bool RangeLanes::Claim(ByteRange& piece) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stop_ || untaken_ == 0 || pieces_[untaken_ - 1].offset < position_) return false;
  piece = pieces_[--untaken_];
  taken_ = std::min(taken_, piece.offset);
  active_.push_back(piece);
  return true;
}

void RangeLanes::Ended(const ByteRange& piece, bool whole) {
  active_.erase(std::find(active_.begin(), active_.end(), piece));
  if (whole) {
    done_.push_back(piece);
    return;
  }
  // The first connection may go on through what this lane leaves.
  taken_ = job_.fileSize;
  for (const ByteRange& other : active_) taken_ = std::min(taken_, other.offset);
  for (const ByteRange& other : done_) taken_ = std::min(taken_, other.offset);
}

void RangeLanes::Lane() {
  // Nothing may leave a thread's start: whatever ends a lane ends it alone.
  ByteRange piece;
  bool claimed = false;
  try {
    std::unique_ptr<HttpClient> client = MakeHttpClient();
    client->SetConnectTimeout(job_.timeouts.connectMs);
    client->SetReadTimeout(job_.timeouts.readMs);
    client->SetMinimumRate(job_.timeouts.minimumRate);
    client->SetRevalidate(job_.revalidate);
    win::FileHandle file(::CreateFileW(job_.partialPath.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) win::ThrowLastError();
    while (Claim(piece)) {
      claimed = true;
      Fetch(piece, *client, file.get());
      std::lock_guard<std::mutex> lock(mutex_);
      Ended(piece, true);
      claimed = false;
    }
  } catch (const WrongAnswer&) {
    std::lock_guard<std::mutex> lock(mutex_);
    growth_.Refused();
    stop_ = true;
  } catch (...) {
    // Refused, a 503 or 429, broken, stopped: the others go on without this one.
    std::lock_guard<std::mutex> lock(mutex_);
    growth_.Refused();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (claimed) Ended(piece, false);
  --running_;
  ended_.notify_all();
}

void RangeLanes::Fetch(const ByteRange& piece, HttpClient& client, HANDLE file) {
  int64_t counted = 0;
  const WorkHandler handler(client, [&](int64_t count) {
    fetched_ += count - counted;
    counted = count;
    if (stop_) throw Stopped{};
  });
  std::optional<FileSink> sink;
  try {
    client.GetRange(job_.url, piece.offset, piece.length,
                    [&](const ResponseHead& head) -> BodySink& {
                      if (head.status != 206 ||
                          !IsRangeAskedFor(head, piece, static_cast<int64_t>(job_.fileSize)))
                        throw WrongAnswer{};
                      LARGE_INTEGER to;
                      to.QuadPart = static_cast<LONGLONG>(piece.offset);
                      if (!::SetFilePointerEx(file, to, nullptr, FILE_BEGIN)) win::ThrowLastError();
                      sink.emplace(file, static_cast<int64_t>(piece.length));
                      return *sink;
                    });
  } catch (const HttpError& e) {
    if (e.status() == 416) throw WrongAnswer{};
    throw;
  } catch (const BodyPastLength&) {
    throw WrongAnswer{};
  }
  if (sink->written() != static_cast<int64_t>(piece.length)) throw WrongAnswer{};
}

std::vector<ByteRange> RangeLanes::Finish(const std::function<void()>& meanwhile) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    untaken_ = 0;  // no lane takes another piece, and none opens
    while (running_ > 0) {
      ended_.wait_for(lock, std::chrono::milliseconds(kWaitStepMs));
      if (running_ == 0) break;
      lock.unlock();
      meanwhile();
      lock.lock();
    }
  }
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

}  // namespace net
