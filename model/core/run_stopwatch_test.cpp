/*
 * Pins the text of elapsed totals and the tick arithmetic behind them, with hand-made clock
 * readings in place of the system clock, so no test has to wait. The lap tests start the stopwatch
 * first, because totals count from that reading.
 */
#include "core/run_stopwatch.h"

#include <gtest/gtest.h>

TEST(RunStopwatch, ElapsedTotalFormat) {
  // Hours begin at 999 minutes: 999.0 / 60 = 16.65. The value 0.099995 rounds to 0.1000 at four
  // digits and so stays in fixed point.
  const struct {
    double minutes;
    const char* text;
  } cases[] = {
      {12.3456, "  12.35 minutes."}, {5.0, "  5.000 minutes."},
      {0.5, " 0.5000 minutes."},     {998.96, "  999.0 minutes."},
      {999.0, "  16.65 hours."},     {0.05, " 5.0000E-02 minutes."},
      {0.0, "  0.000 minutes."},     {999.94, "  16.67 hours."},
      {1500.0, "  25.00 hours."},    {0.099995, " 0.1000 minutes."},
  };
  for (const auto& c : cases) EXPECT_EQ(format_elapsed_total(c.minutes), c.text) << c.minutes;
}

TEST(RunStopwatch, LapAccumulatesFromProgramStart) {
  RunStopwatch sw;
  start_run_stopwatch(sw, {60000, 10000, 2147483647});
  lap_run_stopwatch(sw, {660000, 10000, 2147483647});  // 60 s later
  set_run_stopwatch_mark(sw);
  EXPECT_DOUBLE_EQ(sw.total_minutes, 1.0);
  lap_run_stopwatch(sw, {1260000, 10000, 2147483647});  // another 60 s
  EXPECT_DOUBLE_EQ(sw.total_minutes, 2.0);
}

TEST(RunStopwatch, LapCorrectsForCounterRestart) {
  RunStopwatch sw;
  const std::int32_t max = 2147483647;
  start_run_stopwatch(sw, {max - 300000, 10000, max});  // 30 s before the restart
  lap_run_stopwatch(sw, {300000, 10000, max});          // 30 s after it
  // One tick is about 1.7e-6 minutes, far above this tolerance, so the correction must come to
  // 600,000 ticks exactly.
  EXPECT_NEAR(sw.total_minutes, 1.0, 1e-9);
}
