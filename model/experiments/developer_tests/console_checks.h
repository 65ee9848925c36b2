#pragma once
// Developer test routines of the console: number listings, a parallel loop
// that stops the program from inside, and progress lines that grow.

#include "core/console.h"
#include "innovations/uniform_generator.h"

// Re-seeds the run's generator, lists 50 uniform draws in drawing order and
// in ascending order (ten to a line, each in 7 columns with one decimal),
// then ends the program at "press enter to exit".
[[noreturn]] void run_sort_display_test(Console& console, UniformGenerator& generator);

// A parallel loop over iterations 1 to 20, one at a time: iterations 1 to 4
// write "test " and their number, the first to reach 5 or more stops the
// program at "report error here - press enter to exit".
[[noreturn]] void TEST6(Console& console);

// Progress lines: for each iteration n, "trial iteration n" in 19 columns,
// " testing m" in 14 and " households at inheritance value k" in 40 (m and k
// uniform whole numbers up to 100,000 and 10,000,000; a text longer than its
// field is written whole), then a dot at steps 10, 20, 30, 50 and 70 of 120
// and a blank and the line end at step 90. Every step draws `pacing_draws`
// uniforms, which pace the display.
struct ProgressLineTestSize {
  int iterations = 5000;
  int pacing_draws = 10000;
};
void run_progress_line_test(Console& console, UniformGenerator& generator,
                            ProgressLineTestSize size = {});
