#pragma once
#include <cmath>

// Nearest whole number of a real, halves away from zero (2.5 -> 3, -2.5 -> -3).
inline int nint(double x) { return static_cast<int>(std::lround(x)); }
inline long long nint64(double x) { return std::llround(x); }
