#pragma once
// A household step for tests of the Monte Carlo loops: a single marries with
// probability `marriage`, a couple stays together, and the working draw (the
// draw re-used after the marital outcome, as the household step re-uses it)
// gives a birth with probability `birth`; children age by one slot a year.

#include "parameters/household_year_step.h"

inline HouseholdYearStep toy_household_step(double marriage, double birth) {
  return [=](int, int, int, double adults, double draw, HouseholdYearScratch& s) {
    const double m = adults < 1.5 ? 1.0 - marriage : 0.0;  // probability of ending single
    double d;
    if (m > draw) {
      s.next_adults = 1.0;
      d = draw / m;
    } else {
      s.next_adults = 2.0;
      d = m == 1.0 ? 0.5 : (draw - m) / (1.0 - m);
    }
    const auto slots = s.children.size();
    s.next_children.fill(0.0);
    s.birth = d <= birth ? 1.0 : 0.0;
    s.next_children(1) = s.birth;
    for (std::int64_t k = 1; k < slots; ++k)
      if (s.children(k) > 0.5) s.next_children(k + 1) = 1.0;
  };
}
