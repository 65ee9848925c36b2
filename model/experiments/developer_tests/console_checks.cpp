/*
 * Exercises the console with listings, a stop raised inside a parallel loop, and lines written
 * piece by piece. The two routines that use random numbers re-seed the generator first and then
 * draw in a fixed order, so the same seed gives the same output.
 */
#include "experiments/developer_tests/console_checks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "core/text.h"
#include "numerics/ranking.h"

namespace {

constexpr int kListed = 50;
constexpr int kPerLine = 10;

// Prints `values` in the sequence given by the 1-based indices in `order`, leaving the values in
// place; both need at least kListed entries.
void list_numbers(Console& console, const char* title, const Vec1<double>& values,
                  const Vec1<std::int32_t>& order) {
  console.line("");
  console.line(title);
  console.line("");
  for (int first = 1; first <= kListed; first += kPerLine) {
    std::string line = " ";
    for (int i = first; i < first + kPerLine; ++i) line += format("%7.1f", values(order(i)));
    console.line(line);
  }
}

// The text of a field right-aligned in `width` columns, whole when longer.
std::string right_aligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

void run_sort_display_test(Console& console, UniformGenerator& generator) {
  generator.reseed();
  Vec1<double> draws(kListed);
  for (int i = 1; i <= kListed; ++i) draws(i) = generator.draw();
  Vec1<std::int32_t> drawing_order(kListed), ascending(kListed);
  // The identity order lets the unsorted listing share the same printing routine.
  for (int i = 1; i <= kListed; ++i) drawing_order(i) = i;
  rank_real_vector(draws, ascending);
  list_numbers(console, "unsorted numbers", draws, drawing_order);
  list_numbers(console, "sorted numbers", draws, ascending);
  end_program({});
}

void TEST6(Console& console) {
  constexpr int kIterations = 20;
  constexpr int kLastQuiet = 4;
  // The upper bound is exclusive, hence the + 1. A `return` in the body ends one iteration, not
  // the loop.
  parallel_for(1, kIterations + 1, Schedule::kDynamic, [&](int /*thread_id*/, std::int64_t k) {
    if (k <= kLastQuiet) {
      console.line("test " + std::to_string(k));
      return;
    }
    fatal_stop({}, "report error here - press enter to exit");
  });
  // Reached only if the loop came back without stopping; it keeps the promise not to return.
  internal_error("the parallel stop test ran past its stop");
}

void run_progress_line_test(Console& console, UniformGenerator& generator,
                            ProgressLineTestSize size) {
  constexpr int kSteps = 120;
  generator.reseed();
  // A negative count is raised to 0, since converted to an unsigned size it would ask for a huge
  // buffer.
  std::vector<double> pacing(static_cast<std::size_t>(std::max(size.pacing_draws, 0)));
  for (int n = 1; n <= size.iterations; ++n) {
    // m is drawn before k in a statement of its own, which fixes which draw feeds which number.
    const long long m = nint64(100000.0 * generator.draw());
    const long long k = nint64(10000000.0 * generator.draw());
    // The fields overflow at the top of their ranges: from iteration 1000 the first text takes 20
    // columns, not 19, and the rest of the line shifts right.
    console.text(right_aligned("trial iteration " + std::to_string(n), 19) +
                 right_aligned(" testing " + std::to_string(m), 14) +
                 right_aligned(" households at inheritance value " + std::to_string(k), 40));
    for (int step = 1; step <= kSteps; ++step) {
      if (step == 10 || step == 20 || step == 30 || step == 50 || step == 70) console.text(".");
      // Ends the line; steps 91 to 120 only draw.
      if (step == 90) console.line(" ");
      generator.fill(pacing);
    }
  }
}
