#pragma once
// 1-based views of the caller's arrays and of a routine's result vectors.
// The caller passes plain pointers and counts; every read goes through one
// accessor so a short array is refused with a message, never read past.

#include <cmath>
#include <cstdio>
#include <string>

#include "tax_stop.h"

namespace taxes {

// A real as a message prints it: at most six significant digits, so 1e300
// reads "1e+300" and not as a 301-digit string.
inline std::string short_real(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// Nearest whole number, halves away from zero. A value that is not a number
// or lies outside the integer range cannot be a code: the caller names it.
inline bool representable_as_int(double v) {
  return std::isfinite(v) && std::fabs(v) < 2.0e9;
}
// Inline rather than a library call: the rules round codes in every state.
inline int round_half_away(double v) {
  if (!(std::fabs(v) < 2.0e9)) return static_cast<int>(std::lround(v));
  const int whole = static_cast<int>(v);               // toward zero
  const double rest = v - static_cast<double>(whole);  // exact
  return whole + (rest >= 0.5) - (rest <= -0.5);
}

[[noreturn, gnu::cold, gnu::noinline]] inline void code_not_whole(double v, const char* what) {
  tax_fatal_stop({std::string("tax routine received ") + what +
                  " that is not a whole number within range: " + short_real(v)});
}

// The rounded value of a code read from `what`; refuses NaN and huge values.
// The refusal is out of line, so the rounding inlines where codes are read.
inline int round_code(double v, const char* what) {
  if (!representable_as_int(v)) [[unlikely]] code_not_whole(v, what);
  return round_half_away(v);
}

// `PolicyParameters`: element k is job-table row k of the job's column.
struct PolicyView {
  const double* values;
  int count;
  double operator()(int k) const {
    if (k < 1 || k > count) [[unlikely]] element_outside(k);
    return values[k - 1];
  }
  // Out of line, so the accessor stays small enough to inline in the rules.
  [[noreturn, gnu::cold, gnu::noinline]] void element_outside(int k) const {
    tax_fatal_stop({"tax routine reads element " + std::to_string(k) +
                    " of the policy parameters but received " + std::to_string(count)});
  }
};

// `TaxScheduleTable`: rows x 3, column-major; x(r, c).
struct ScheduleView {
  const double* values;
  int rows;
  double operator()(int r, int c) const {
    if (r < 1 || r > rows || c < 1 || c > 3) [[unlikely]] cell_outside(r, c);
    return values[(c - 1) * rows + (r - 1)];
  }
  [[noreturn, gnu::cold, gnu::noinline]] void cell_outside(int r, int c) const {
    tax_fatal_stop({"tax routine reads row " + std::to_string(r) + " of column " +
                    std::to_string(c) + " of the tax schedule table but received " +
                    std::to_string(rows) + " rows of 3 columns"});
  }
};

// The seven benefit amounts of a routine, numbered as outputs 5 to 11 take them.
struct BenefitVector {
  double values[7] = {};
  double& operator()(int k) { return values[k - 1]; }
  double operator()(int k) const { return values[k - 1]; }
};

// The nine tax items: 1-7 taxes, 8 social insurance, 9 the earnings deduction.
struct TaxVector {
  double values[9] = {};
  double& operator()(int k) { return values[k - 1]; }
  double operator()(int k) const { return values[k - 1]; }
};

}  // namespace taxes
