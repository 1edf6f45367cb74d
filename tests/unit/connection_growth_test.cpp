// When a big file's ranges take one more connection: each case is a run of
// interval rates (and refusals), and the openings and counts they lead to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/connection_growth.h"

namespace {

// One step: a measured rate, or a refused further connection (rate < 0).
struct Step {
  double rate;
  bool opens;  // what Measured answers; false for a refusal
  int count;   // the connections after the step
};
constexpr double kRefused = -1;

TEST(ConnectionGrowth, OpensWhileTheTotalGrowsAndStaysOnceItDoesNot) {
  const struct {
    const char* name;
    int most;
    std::vector<Step> steps;
  } cases[] = {
      {"grows with each until the most",
       4,
       {{100, false, 1},
        {100, true, 2},
        {0, false, 2},
        {200, false, 2},
        {200, true, 3},
        {0, false, 3},
        {300, false, 3},
        {300, true, 4},
        {0, false, 4},
        {400, false, 4},
        {400, false, 4},
        {900, false, 4}}},
      {"a second that adds nothing: no third after four looks",
       4,
       {{100, false, 1},
        {100, true, 2},
        {0, false, 2},
        {105, false, 2},
        {104, false, 2},
        {106, false, 2},
        {103, false, 2},
        {500, false, 2},
        {500, false, 2}}},
      {"one slow interval is outweighed by the next",
       4,
       {{100, false, 1}, {100, true, 2}, {0, false, 2}, {60, false, 2}, {170, true, 3}}},
      {"a slow start is looked at up to four times",
       4,
       {{100, false, 1},
        {100, true, 2},
        {0, false, 2},
        {90, false, 2},
        {100, false, 2},
        {120, false, 2},
        {160, true, 3}}},
      {"a tenth more opens another, less does not",
       4,
       {{100, false, 1},
        {100, true, 2},
        {0, false, 2},
        {111, false, 2},
        {111, true, 3},
        {0, false, 3},
        {121, false, 3},
        {121, false, 3},
        {121, false, 3},
        {121, false, 3},
        {900, false, 3},
        {900, false, 3}}},
      {"a first connection still coming up to speed is waited for",
       4,
       {{10, false, 1},
        {20, false, 1},
        {40, false, 1},
        {42, true, 2},
        {0, false, 2},
        {44, false, 2},
        {44, false, 2},
        {44, false, 2},
        {44, false, 2},
        {900, false, 2}}},
      {"one that keeps speeding up gets a second after ten intervals",
       4,
       {{1, false, 1},
        {2, false, 1},
        {4, false, 1},
        {8, false, 1},
        {16, false, 1},
        {32, false, 1},
        {64, false, 1},
        {128, false, 1},
        {256, false, 1},
        {512, true, 2}}},
      {"a refusal: back to what works, and no more openings",
       4,
       {{100, false, 1},
        {100, true, 2},
        {kRefused, false, 1},
        {300, false, 1},
        {900, false, 1},
        {900, false, 1}}},
      {"a refusal after two worked",
       4,
       {{100, false, 1},
        {100, true, 2},
        {0, false, 2},
        {200, false, 2},
        {200, true, 3},
        {kRefused, false, 2},
        {900, false, 2},
        {900, false, 2}}},
      {"one at most: never a second",
       1,
       {{100, false, 1}, {100, false, 1}, {900, false, 1}, {900, false, 1}}},
      {"no more than asked, a nonsense most taken as one", 0, {{100, false, 1}, {100, false, 1}}},
      {"two at most",
       2,
       {{100, false, 1},
        {100, true, 2},
        {0, false, 2},
        {900, false, 2},
        {900, false, 2},
        {900, false, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    net::ConnectionGrowth growth(c.most);
    EXPECT_EQ(growth.count(), 1);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      if (step.rate == kRefused) {
        growth.Refused();
      } else {
        EXPECT_EQ(growth.Measured(step.rate), step.opens);
      }
      EXPECT_EQ(growth.count(), step.count);
    }
  }
}

}  // namespace

// A connection found worth nothing is judged once more some seconds later,
// against the same rate before it: a line that was only slow for a while
// gets its next connection, a full one does not.
TEST(ConnectionGrowth, AConnectionFoundWorthNothingIsJudgedOnceMoreLater) {
  for (const bool laterFaster : {true, false}) {
    SCOPED_TRACE(laterFaster ? "faster later" : "no faster later");
    net::ConnectionGrowth growth(4);
    const auto measure = [&](int times, double rate) {
      bool opened = false;
      for (int i = 0; i < times; ++i) opened = growth.Measured(rate) || opened;
      return opened;
    };
    EXPECT_TRUE(measure(2, 100));    // the first alone, then a second
    EXPECT_FALSE(measure(5, 100));   // its start, four intervals no better
    EXPECT_FALSE(measure(10, 300));  // a rest, whatever comes
    EXPECT_EQ(measure(4, laterFaster ? 150 : 105), laterFaster);
    EXPECT_EQ(growth.count(), laterFaster ? 3 : 2);
    if (!laterFaster) {
      EXPECT_FALSE(measure(40, 900));  // settled for good
    }
  }
}
