#pragma once
// A count held as a real is a probability mix of its two neighbouring whole
// counts; a value within 0.0001 of a whole number is that number for sure.

#include <cmath>

namespace taxes {

struct MixtureStates {
  int count = 1;
  int value[2] = {0, 0};
  double weight[2] = {1.0, 0.0};
};

// Number of adults (input element 19): one and two adults with weights
// 2 - x and x - 1 when x lies between whole numbers.
inline MixtureStates adult_states(double adults) {
  MixtureStates s;
  const double whole = std::round(adults);
  if (std::fabs(adults - whole) < 0.0001) {
    s.value[0] = static_cast<int>(whole);
  } else {
    s.count = 2;
    s.value[0] = 1;
    s.value[1] = 2;
    s.weight[0] = 2.0 - adults;
    s.weight[1] = adults - 1.0;
  }
  return s;
}

// Number of children (input element 20): n = whole part with weight
// n + 1 - x, and n + 1 with the rest, fewer children first.
inline MixtureStates child_states(double children) {
  MixtureStates s;
  const double whole = std::round(children);
  if (std::fabs(children - whole) < 0.0001) {
    s.value[0] = static_cast<int>(whole);
  } else {
    s.count = 2;
    const double lower = std::trunc(children);
    s.value[0] = static_cast<int>(lower);
    s.value[1] = s.value[0] + 1;
    s.weight[0] = lower + 1.0 - children;
    s.weight[1] = 1.0 - s.weight[0];
  }
  return s;
}

}  // namespace taxes
