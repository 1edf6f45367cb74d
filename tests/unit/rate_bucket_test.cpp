// The speed cap's pacing on a fake clock: readers that sleep what the bucket
// asks (rounded up to whole milliseconds, and late by the system's timer
// step as Windows sleeps are) and take what it grants.
#include "client/rate_bucket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int64_t kSecond = 1000000;

struct Read {
  int64_t at;  // microseconds
  int64_t bytes;
};

// How long a sleep of `micros` really lasts: whole milliseconds, then up to
// the next multiple of `timerStep` (0: exact).
int64_t Slept(int64_t micros, int64_t timerStep) {
  int64_t slept = (micros + 999) / 1000 * 1000;
  if (timerStep > 0 && slept > 0) slept = (slept + timerStep - 1) / timerStep * timerStep;
  return slept;
}

// `readers` read in turns, each asking for 1 MiB, for `duration`.
std::vector<Read> ReadFor(net::RateBucket& bucket, int64_t duration, int64_t timerStep,
                          int readers = 1) {
  std::vector<Read> reads;
  std::vector<int64_t> clocks(readers, 0);
  while (true) {
    // The reader whose clock is earliest books next, as threads would.
    size_t next = 0;
    for (size_t i = 1; i < clocks.size(); ++i)
      if (clocks[i] < clocks[next]) next = i;
    if (clocks[next] >= duration) break;
    const net::RateBucket::Grant grant = bucket.Book(clocks[next], 1 << 20);
    clocks[next] += Slept(grant.waitMicros, timerStep);
    reads.push_back({clocks[next], static_cast<int64_t>(grant.bytes)});
  }
  return reads;
}

// What was read by `until`: readers may still be waiting for slices past it.
int64_t ReadBy(const std::vector<Read>& reads, int64_t until) {
  int64_t total = 0;
  for (const Read& r : reads)
    if (r.at <= until) total += r.bytes;
  return total;
}

// The most bytes read within any stretch of `window` microseconds.
int64_t MostWithin(std::vector<Read> reads, int64_t window) {
  std::sort(reads.begin(), reads.end(), [](const Read& a, const Read& b) { return a.at < b.at; });
  int64_t most = 0, sum = 0;
  size_t first = 0;
  for (const Read& r : reads) {
    sum += r.bytes;
    while (reads[first].at <= r.at - window) sum -= reads[first++].bytes;
    most = std::max(most, sum);
  }
  return most;
}

struct Case {
  uint64_t rate;      // bytes per second
  int64_t timerStep;  // microseconds
  int readers;
};
const Case kCases[] = {
    {1024, 0, 1},        {100 * 1024, 0, 1}, {100 * 1024, 15625, 1}, {5 << 20, 15625, 1},
    {5 << 20, 15625, 3}, {1u << 30, 0, 1},   {1u << 30, 15625, 2},   {256 * 1024, 1000, 4},
};

// Over a minute the readers get the cap, no more than the first burst above
// it and no less than one slice below, however late their sleeps end and
// however many share the bucket.
TEST(RateBucket, ReadersGetTheCapAndNoMore) {
  for (const Case& c : kCases) {
    net::RateBucket bucket(c.rate);
    const int64_t seconds = 60;
    const int64_t total =
        ReadBy(ReadFor(bucket, seconds * kSecond, c.timerStep, c.readers), seconds * kSecond);
    const int64_t cap = static_cast<int64_t>(c.rate) * seconds;
    EXPECT_LE(total, cap + bucket.burst()) << c.rate << " " << c.timerStep << " " << c.readers;
    EXPECT_GE(total, cap - static_cast<int64_t>(bucket.slice()) * c.readers)
        << c.rate << " " << c.timerStep << " " << c.readers;
  }
}

// A steady line: reads are small slices, and no tenth of a second holds more
// than its share of the cap, one burst (a twentieth of a second's, or two
// slices at the smallest caps) and the slice each reader booked before it.
TEST(RateBucket, ReadsComeInSmallSlicesSpreadEvenly) {
  for (const Case& c : kCases) {
    net::RateBucket bucket(c.rate);
    const std::vector<Read> reads = ReadFor(bucket, 10 * kSecond, c.timerStep, c.readers);
    const int64_t rate = static_cast<int64_t>(c.rate);
    EXPECT_LE(static_cast<int64_t>(bucket.slice()), std::max<int64_t>(rate / 100, 512));
    EXPECT_LE(bucket.burst(), std::max<int64_t>(rate / 20, 1024));
    for (const Read& r : reads) ASSERT_LE(r.bytes, static_cast<int64_t>(bucket.slice()));
    EXPECT_LE(MostWithin(reads, kSecond / 10),
              rate / 10 + bucket.burst() + static_cast<int64_t>(bucket.slice()) * c.readers)
        << c.rate << " " << c.timerStep << " " << c.readers;
  }
}

// What a read did not take is not paid for; idle time fills the bucket to its
// burst and no further, even after an hour at the highest cap a setting can
// name (2^31 - 1 KiB/s).
TEST(RateBucket, GivenBackAndIdleCredit) {
  net::RateBucket bucket(1 << 20);
  int64_t now = 0;
  for (int64_t booked = 0; booked < bucket.burst(); booked += bucket.Book(now, 1 << 20).bytes) {
  }
  net::RateBucket::Grant late = bucket.Book(now, 1 << 20);
  EXPECT_GT(late.waitMicros, 0);
  bucket.GiveBack(late.bytes);
  // Back at an empty bucket: the next slice waits as long as that one did.
  EXPECT_EQ(bucket.Book(now, 1 << 20).waitMicros, late.waitMicros);

  for (const uint64_t rate : {uint64_t{1} << 20, uint64_t{0x7FFFFFFF} * 1024}) {
    net::RateBucket idle(rate);
    now = 0;
    idle.Book(now, 1 << 20);
    now += 3600 * kSecond;
    int64_t free = 0;
    while (true) {
      const net::RateBucket::Grant g = idle.Book(now, 1 << 20);
      if (g.waitMicros > 0) break;
      free += static_cast<int64_t>(g.bytes);
    }
    EXPECT_LE(free, idle.burst()) << rate;
    EXPECT_GE(free, idle.burst() - static_cast<int64_t>(idle.slice())) << rate;
  }
}

}  // namespace
