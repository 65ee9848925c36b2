/*
 * Guards both ends of a tax call. On the way in, one quick pass tests the values that must lie in
 * a range, and a sound call returns at once; only when that pass fails do the checks run one by
 * one, to name the element at fault. On the way out, the 20 outputs are scanned, and a value that
 * is not finite starts a search through inputs, parameters and table for something to name. The
 * quick pass and the named checks must accept the same values: what only the quick pass refuses
 * goes through unreported, and what only the named checks would refuse is never tested.
 */
#include "unit_checks.h"

#include <cmath>
#include <limits>
#include <string>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "tax_stop.h"
#include "tax_views.h"

namespace taxes {

namespace {

// Both passes use this limit, but the messages spell out "100" as text and must be changed along
// with it.
constexpr double kMostChildren = 100.0;

// A count held as a real is taken as a whole number within 0.0001 of it, so
// a value just outside its range by less than that is still that whole number.
bool within(double v, double lowest, double highest) {
  // The widened bounds are themselves excluded: with a highest of 2, 2.00005 passes and 2.0002
  // fails.
  return std::isfinite(v) && v > lowest - 0.0001 && v < highest + 0.0001;
}

// Never returns, so callers go on as if the value were sound. The text in expected completes the
// second line of the message.
[[noreturn]] void refuse(const std::string& what, int element, double value,
                         const char* expected) {
  tax_fatal_stop({"tax routine received " + what + " in input element " +
                      std::to_string(element) + " of " + short_real(value),
                  std::string("expected ") + expected});
}

// Elements the library never reads: what they hold cannot be behind an output.
bool read_by_the_library(int k) {
  // If a regime begins to read one of these elements, its case has to go: a NaN there would be
  // passed over in the search and the stop would blame an overflow instead.
  switch (k) {
    case 9: case 17: case 25: case 26: case 28: case 36: case 117: case 118: case 119:
      return false;
    default:
      return true;
  }
}

// Indexed by output number less 1: after net income come 3 costs, 7 benefits and 9 tax items, so
// output 12 is "tax item 1" and output 19 is "tax item 8".
const char* kOutputNames[20] = {"net income",      "first cost",     "third cost",
                                "second cost",     "benefit 1",      "benefit 2",
                                "benefit 3",       "benefit 4",      "benefit 5",
                                "benefit 6",       "benefit 7",      "tax item 1",
                                "tax item 2",      "tax item 3",     "tax item 4",
                                "tax item 5",      "tax item 6",     "tax item 7",
                                "tax item 8",      "tax item 9"};

// Looks at the total alone, so 1.2 and -0.2 would pass; both passes therefore also require each
// probability to be 0 or more. The extra 1e-12 absorbs the rounding of the sum.
bool health_states_sum_to_one_unchecked(const double* first_state) {
  double sum = 0.0;
  for (int state = 0; state < 10; ++state) sum += first_state[state];
  return std::fabs(sum - 1.0) <= 0.00001 + 1e-12;
}

// lowest < v < highest (Bounds::kOpen) or lowest <= v <= highest
// (Bounds::kClosed) for each of `count` values from `first`, two at a time
// where the machine has packed doubles. NaN fails either way.
enum class Bounds { kOpen, kClosed };

// The kind of bound is a template argument, so the choice between the two comparisons is settled
// at compile time and costs nothing per element.
template <Bounds bounds>
bool all_within(const double* first, int count, double lowest, double highest) {
  auto within_one = [&](double v) {
    return bounds == Bounds::kOpen ? v > lowest && v < highest : v >= lowest && v <= highest;
  };
  int k = 0;
  bool ok = true;
#ifdef __SSE2__
  const __m128d lo = _mm_set1_pd(lowest);
  const __m128d hi = _mm_set1_pd(highest);
  __m128d all = _mm_cmpeq_pd(lo, lo);  // every bit set
  // Stops while a full pair is left, so nothing past the last value is read. The load is the
  // unaligned one because first may point anywhere in the caller's array.
  for (; k + 2 <= count; k += 2) {
    const __m128d v = _mm_loadu_pd(first + k);
    const __m128d in_range = bounds == Bounds::kOpen
                                 ? _mm_and_pd(_mm_cmpgt_pd(v, lo), _mm_cmplt_pd(v, hi))
                                 : _mm_and_pd(_mm_cmpge_pd(v, lo), _mm_cmple_pd(v, hi));
    all = _mm_and_pd(all, in_range);
  }
  // The mask holds one bit per lane, so 3 means that neither lane ever failed.
  ok = _mm_movemask_pd(all) == 3;
#endif
  // Takes the odd value left over, or every value on a machine without SSE2. The two calls below
  // pass 42 and 20 values, so there the packed loop leaves none.
  for (; k < count; ++k) ok &= within_one(first[k]);
  return ok;
}

// The checks below in one pass without branches; the checks one by one run
// only when this fails, to name the first element at fault. A comparison
// with NaN is false, so NaN fails every range.
bool all_counts_sound(const double* inputs) {
  auto in = [inputs](int k) { return inputs[k - 1]; };
  // A closed range from -kMost to kMost is a test for finite values: both infinities lie outside
  // it and NaN fails the comparison.
  constexpr double kMost = std::numeric_limits<double>::max();
  bool ok = in(19) > 1.0 - 0.0001 && in(19) < 2.0 + 0.0001;
  ok &= in(20) > 0.0 - 0.0001 && in(20) < kMostChildren + 0.0001;
  // Elements 41 to 82 are two runs of ages 0 to 20, 41 to 61 and 62 to 82, which the named checks
  // walk side by side.
  ok &= all_within<Bounds::kOpen>(&inputs[41 - 1], 82 - 41 + 1, 0.0 - 0.0001,
                                  kMostChildren + 0.0001);
  ok &= all_within<Bounds::kClosed>(&inputs[87 - 1], 106 - 87 + 1, 0.0, kMost);
  for (int k : {5, 6, 7, 8, 27, 30, 83, 84, 85, 86}) ok &= in(k) >= -kMost && in(k) <= kMost;
  for (int k : {32, 33, 35}) ok &= in(k) > 0.0 - 0.0001 && in(k) < 1.0 + 0.0001;
  // The draw has no tolerance at 1 and no lower limit but finiteness, since a negative number
  // means that there is no draw.
  ok &= in(34) >= -kMost && in(34) <= 1.0;
  return ok && health_states_sum_to_one_unchecked(&inputs[87 - 1]) &&
         health_states_sum_to_one_unchecked(&inputs[97 - 1]);
}

}  // namespace

// Lets other files use the same test, so that the tolerance is written in one place.
bool health_states_sum_to_one(const double* first_state) {
  return health_states_sum_to_one_unchecked(first_state);
}

void check_tax_inputs(int input_count, const double* inputs) {
  // Has to come first: everything below indexes the array without looking at its length.
  check_tax_input_count(input_count);
  if (all_counts_sound(inputs)) return;
  auto in = [inputs](int k) { return inputs[k - 1]; };
  if (!within(in(19), 1.0, 2.0)) refuse("a number of adults", 19, in(19), "a number from 1 to 2");
  if (!within(in(20), 0.0, kMostChildren)) {
    refuse("a number of children", 20, in(20), "a number from 0 to 100");
  }
  // Age 0 tests elements 41 and 62, age 20 elements 61 and 82.
  for (int age = 0; age <= 20; ++age) {
    if (!within(in(41 + age), 0.0, kMostChildren)) {
      refuse("a number of dependants aged " + std::to_string(age), 41 + age, in(41 + age),
             "a number from 0 to 100");
    }
    if (!within(in(62 + age), 0.0, kMostChildren)) {
      refuse("a number of dependants aged " + std::to_string(age), 62 + age, in(62 + age),
             "a number from 0 to 100");
    }
  }
  // Zero is a hard limit here, without the 0.0001 allowed to counts. Element 97 is reported as
  // state 1 of the 2nd adult.
  for (int k = 87; k <= 106; ++k) {
    if (!(std::isfinite(in(k)) && in(k) >= 0.0)) {
      refuse(std::string("a probability of health state ") + std::to_string(k <= 96 ? k - 86 : k - 96) +
                 (k <= 96 ? " of the 1st adult" : " of the 2nd adult"),
             k, in(k), "a probability of 0 or more");
    }
  }
  // Reached only with each probability finite and 0 or more, so a bad single state is named before
  // a bad total. Both adults' states must add up to 1 even when element 19 gives one adult.
  if (!health_states_sum_to_one(&inputs[87 - 1])) {
    tax_fatal_stop({"problem with health states loaded into tax module for 1st adult"});
  }
  if (!health_states_sum_to_one(&inputs[97 - 1])) {
    tax_fatal_stop({"problem with health states loaded into tax module for 2nd adult"});
  }
  // Amounts that the regimes only split, compare or clip at zero: a NaN in
  // them could vanish from every output, so it is refused here.
  static constexpr int kClippedAmounts[] = {5, 6, 7, 8, 27, 30, 83, 84, 85, 86};
  for (int k : kClippedAmounts) {
    if (!std::isfinite(in(k))) refuse("an amount that is not finite", k, in(k), "a finite number");
  }
  if (!within(in(32), 0.0, 1.0)) {
    refuse("a probability of home ownership", 32, in(32), "a number from 0 to 1");
  }
  if (!within(in(33), 0.0, 1.0)) refuse("a probability of a mortgage", 33, in(33), "a number from 0 to 1");
  if (!(std::isfinite(in(34)) && in(34) <= 1.0)) {
    refuse("a take-up draw", 34, in(34), "a uniform draw from 0 to 1, or a negative number for none");
  }
  if (!within(in(35), 0.0, 1.0)) refuse("a take-up probability", 35, in(35), "a number from 0 to 1");
}

// The code is a real, so it is sorted by half points: 2.9 and 3.0 both give function 3. Whatever
// fails all five tests, NaN included, is named function 6, and a country outside 1 to 3 is named
// as the Italian routine.
const char* regime_name(int country, double tax_function) {
  switch (country) {
    case 1:
      if (tax_function < 1.5) return "UK tax function 1";
      if (tax_function < 2.5) return "UK tax function 2";
      if (tax_function < 3.5) return "UK tax function 3";
      if (tax_function < 4.5) return "UK tax function 4";
      if (tax_function < 5.5) return "UK tax function 5";
      return "UK tax function 6";
    case 2: return "the Australian placeholder routine";
    case 3: return "the Irish tax routine";
    default: return "the Italian tax routine";
  }
}

void check_outputs_finite(const char* regime, const double* outputs, const double* inputs,
                          int parameter_count, const double* policy_parameters, int table_rows,
                          const double* tax_schedule_table) {
  int first = 0;
  while (first < 20 && std::isfinite(outputs[first])) ++first;
  // The usual way out, after 20 tests and before any text is built.
  if (first == 20) return;
  const std::string what = std::string(regime) + " computed a " + kOutputNames[first] +
                           " (output " + std::to_string(first + 1) + ") of " +
                           short_real(outputs[first]);
  // The first value found in the order inputs, parameters, table is the one named, even if another
  // one also is not finite.
  for (int k = 1; k <= 119; ++k) {
    if (read_by_the_library(k) && !std::isfinite(inputs[k - 1])) {
      tax_fatal_stop({what, "input element " + std::to_string(k) + " is " +
                                short_real(inputs[k - 1]) + ": expected a finite number"});
    }
  }
  for (int k = 1; k <= parameter_count; ++k) {
    if (!std::isfinite(policy_parameters[k - 1])) {
      tax_fatal_stop({what, "policy parameter " + std::to_string(k) + " is " +
                                short_real(policy_parameters[k - 1]) +
                                ": expected a finite number"});
    }
  }
  for (int c = 1; c <= 3; ++c) {
    for (int r = 1; r <= table_rows; ++r) {
      // The table is stored column by column: with 200 rows, row 19 of column 1 is at index 18 and
      // row 1 of column 2 at index 200.
      const double v = tax_schedule_table[(c - 1) * table_rows + (r - 1)];
      if (!std::isfinite(v)) {
        tax_fatal_stop({what, "row " + std::to_string(r) + " of column " + std::to_string(c) +
                                  " of the tax schedule table is " + short_real(v) +
                                  ": expected a finite number"});
      }
    }
  }
  // Every value is finite: an amount overflowed. The largest input is the
  // likeliest cause.
  int largest = 1;
  // Compared by size without sign, so -5000 outranks 3000; on a tie the lower element stays.
  for (int k = 2; k <= 119; ++k) {
    if (read_by_the_library(k) && std::fabs(inputs[k - 1]) > std::fabs(inputs[largest - 1])) {
      largest = k;
    }
  }
  tax_fatal_stop({what, "every input and parameter is finite, so an amount overflowed; the largest "
                        "input is element " +
                            std::to_string(largest) + " at " + short_real(inputs[largest - 1])});
}

}  // namespace taxes
