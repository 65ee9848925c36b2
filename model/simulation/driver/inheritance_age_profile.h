#pragma once
// The weights of the ages at which a unit of the inheritance trials receives
// its inheritance: a piecewise-linear profile through EconomyOptions elements
// 55 to 60 (the weights at ages 29, 39, 49, 59, 69 and 79), extended beyond
// those ages by its end segments and cut at 0.

#include "core/arrays.h"
#include "core/job.h"

// One weight per age index 1..age_count (age = NINT(ModelOptions 6 - 1) + index).
Vec1<double> inheritance_age_profile(const Job& job);
