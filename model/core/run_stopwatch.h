#pragma once
// Elapsed time since program start behind every "completed ... in" line. The
// clock is a 32-bit tick counter of 10,000 ticks per second that starts again
// from 0 after clock_max; a lap corrects for one such restart.

#include <cstdint>
#include <string>

struct ClockReading {
  std::int32_t count = 0;
  std::int32_t rate = 10000;
  std::int32_t max = 2147483647;
};

// The system's tick counter: a steady clock folded into the 32-bit count.
ClockReading read_system_clock();

struct RunStopwatch {
  std::int32_t clock_count = 0;
  std::int32_t clock_rate = 10000;
  std::int32_t clock_max = 0;
  double mark_seconds = 0.0;
  double now_seconds = 0.0;
  double total_minutes = 0.0;
};

void start_run_stopwatch(RunStopwatch& sw, const ClockReading& reading);
void lap_run_stopwatch(RunStopwatch& sw, const ClockReading& reading);
void set_run_stopwatch_mark(RunStopwatch& sw);
// The timing number of every timing line: 4 significant digits, fixed point
// right-aligned in 7 characters for magnitudes from 0.1 to below 10^4 (and
// 0), otherwise scientific with a two-digit exponent; no trailing blanks.
std::string format_timing_number(double value);
// The number and unit text of the total: "  12.35 minutes." or "  16.65 hours.".
std::string format_elapsed_total(double total_minutes);

inline void start_run_stopwatch(RunStopwatch& sw) { start_run_stopwatch(sw, read_system_clock()); }
inline void lap_run_stopwatch(RunStopwatch& sw) { lap_run_stopwatch(sw, read_system_clock()); }
