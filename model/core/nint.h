#pragma once
#include <cmath>

// Nearest whole number of a real, halves away from zero (2.5 -> 3, -2.5 -> -3).
// Inline and exact (as std::lround) for every real of magnitude below 2^31:
// the fraction left by truncation is computed without rounding error; other
// values go to std::lround.
inline int nint(double x) {
  if (!(std::fabs(x) < 2147483647.0)) return static_cast<int>(std::lround(x));
  int whole = static_cast<int>(x);
  const double fraction = x - static_cast<double>(whole);
  if (fraction >= 0.5)
    ++whole;
  else if (fraction <= -0.5)
    --whole;
  return whole;
}
inline long long nint64(double x) {
  if (!(std::fabs(x) < 9007199254740992.0)) return std::llround(x);
  long long whole = static_cast<long long>(x);
  const double fraction = x - static_cast<double>(whole);
  if (fraction >= 0.5)
    ++whole;
  else if (fraction <= -0.5)
    --whole;
  return whole;
}
