/*
 * Times a run in laps from clock readings passed in by the caller, and writes the times as text. A
 * lap adds the time since the mark to total_minutes and leaves that interval in mark_seconds, so
 * set_run_stopwatch_mark has to follow before the next lap can count from now_seconds.
 */
#include "core/run_stopwatch.h"

#include <chrono>

#include "core/text.h"

ClockReading read_system_clock() {
  using namespace std::chrono;
  const auto ticks = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() / 100;
  ClockReading r;
  // Ticks are tenths of a millisecond; the modulus keeps the count in 0..max, and the 64-bit sum
  // keeps max + 1 from overflowing.
  r.count = static_cast<std::int32_t>(ticks % (static_cast<std::int64_t>(r.max) + 1));
  return r;
}

void start_run_stopwatch(RunStopwatch& sw, const ClockReading& reading) {
  sw.clock_count = reading.count;
  sw.clock_rate = reading.rate;
  sw.mark_seconds = static_cast<double>(reading.count) / reading.rate;
  sw.total_minutes = 0.0;
}

void lap_run_stopwatch(RunStopwatch& sw, const ClockReading& reading) {
  sw.clock_count = reading.count;
  sw.clock_rate = reading.rate;
  sw.clock_max = reading.max;
  sw.now_seconds = static_cast<double>(reading.count) / reading.rate;
  double interval = sw.now_seconds - sw.mark_seconds;
  // A reading below the mark means the count has wrapped: mark 100 s, period 120 s and now 5 s
  // give 25 s.
  if (sw.mark_seconds > sw.now_seconds)
    interval = sw.now_seconds + static_cast<double>(sw.clock_max) / sw.clock_rate - sw.mark_seconds;
  sw.mark_seconds = interval;
  sw.total_minutes += interval / 60.0;
}

void set_run_stopwatch_mark(RunStopwatch& sw) { sw.mark_seconds = sw.now_seconds; }

// A general number form of width 11 with 4 significant digits: fixed point in
// the first 7 characters for values from 0.099995 to below 9999.5 (and for 0),
// scientific with a two-digit exponent otherwise; trailing blanks dropped.
std::string format_timing_number(double value) {
  const double a = value < 0 ? -value : value;
  if (value == 0.0) return "  0.000";
  if (a >= 0.099995 && a < 9999.5) {
    // Each bound is where rounding adds a digit: 9.9996 takes 2 decimals and reads 10.00, still
    // four digits.
    int decimals = 0;
    if (a < 0.99995)
      decimals = 4;
    else if (a < 9.9995)
      decimals = 3;
    else if (a < 99.995)
      decimals = 2;
    else if (a < 999.95)
      decimals = 1;
    std::string text = format("%7.*f", decimals, value);
    if (decimals == 0) text = format("%6.0f.", value);
    return text;
  }
  return format("%11.4E", value);
}

std::string format_elapsed_total(double total_minutes) {
  if (total_minutes < 999.0) return format_timing_number(total_minutes) + " minutes.";
  return format_timing_number(total_minutes / 60.0) + " hours.";
}
