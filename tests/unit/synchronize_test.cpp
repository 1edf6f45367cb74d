// The hand-over to the UI thread either runs the work or raises: a step it
// skipped in silence would leave the window locked with no word.
#include <gtest/gtest.h>

#include <thread>

#include "ui/synchronize.h"
#include "win/error.h"

namespace {

TEST(Synchronize, RaisesWhenTheUiThreadsWindowIsGone) {
  // The hand-over window dies with the thread that made it.
  std::thread([] { ui::InitUiThread(); }).join();
  bool ran = false;
  EXPECT_THROW(ui::Synchronize([&] { ran = true; }), win::Error);
  EXPECT_FALSE(ran);
}

}  // namespace
