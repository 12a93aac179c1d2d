/*
 * Attaches a full record of test parts to the platform, then an empty one, and checks after each
 * what the accessors give back. The parts are locals of the test, so no accessor may still refer
 * to them once it ends.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/Channels.h"
#include "runtime/Clock.h"
#include "runtime/DosFileSystem.h"
#include "screen/Platform.h"
#include "support/Seams.h"

namespace quamo::screen {
namespace {

struct CountingDisplay : Display {
  int presents = 0;
  void Present(const Console&) override { ++presents; }
};

// Every part of the record is what the program reaches; a default record takes them
// all away again.
TEST(Platform, AttachesEveryPartAndDetachesThemAll) {
  Console console;
  test::ManualClock clock(3600.0);
  test::ScriptedKeyboard keys(clock);
  test::TempDir dir;
  runtime::DosFileSystem files(dir.path().string());
  CountingDisplay display;
  AttachPlatform({.console = &console,
                  .keyboard = &keys,
                  .display = &display,
                  .clock = &clock,
                  .files = &files});
  EXPECT_EQ(&Con(), &console);
  EXPECT_EQ(&Keys(), &keys);
  EXPECT_EQ(&runtime::TheClock(), &clock);
  EXPECT_EQ(&runtime::Files(), &files);
  Present();
  EXPECT_EQ(display.presents, 1);

  // Losing a part shows in different ways: the console and keyboard accessors throw, the clock and
  // file system accessors still return an object, though not the test's own, and Present leaves
  // the old display alone.
  AttachPlatform({});
  EXPECT_THROW(Con(), std::logic_error);
  EXPECT_THROW(Keys(), std::logic_error);
  EXPECT_NE(&runtime::TheClock(), &clock);
  EXPECT_NE(&runtime::Files(), &files);
  Present();
  EXPECT_EQ(display.presents, 1) << "no display after detaching";
}

}  // namespace
}  // namespace quamo::screen
