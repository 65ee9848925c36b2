#pragma once
// The household history of one adult (see demographic_setup.h) with every
// quantity that does not depend on the draws worked out once: for each year of
// the history the probability of ending it single and the birth probabilities
// for every household the year can start with. Replaying the history for a
// new set of draws then costs a few operations a year and touches no shared
// data, so any number of threads may replay one plan at once. The household
// it ends with is bitwise the one initialise_demographics_for_person builds
// from the same draws (the same probabilities, the same arithmetic).

#include <array>
#include <cstdint>
#include <vector>

#include "core/job.h"

// The household at the end of a history: adults (1 or 2) and the children by
// age, bit k set when a child aged k is present.
struct HouseholdEnd {
  int adults = 1;
  std::uint64_t children = 0;
  bool operator==(const HouseholdEnd&) const = default;
};

class HouseholdHistoryPlan {
 public:
  // Plans the history of `row` up to its age in `period`. False when it
  // cannot be planned: more child slots than a plan holds, or a year whose
  // probabilities for some household stop the run (the ordinary rebuild then
  // meets the stop only if that household arises). Call it once the ordinary
  // rebuild has run for the row, so that the tables cover every year.
  bool build(const Job& job, std::int32_t row, std::int32_t period);

  // Draws the history needs: one a year.
  int draws() const { return static_cast<int>(years_.size()); }
  int child_slots() const { return slots_; }

  // The household after the years, each year taking the next value of
  // `next_draw()`.
  template <typename NextDraw>
  HouseholdEnd replay(NextDraw&& next_draw) const {
    int adults = 1;
    std::uint64_t children = 0;
    int K = 0;  // children present: the set bits of `children`
    for (const Year& year : years_) {
      const double draw = next_draw();
      const int couple = adults == 2 ? 1 : 0;
      const double m = year.single[couple][K > 0 ? 1 : 0];
      double d;
      int next_adults;
      if (m > draw) {
        next_adults = 1;
        d = draw / m;
      } else {
        next_adults = 2;
        d = m == 1.0 ? 0.5 : (draw - m) / (1.0 - m);
      }
      const std::uint64_t birth = d <= year.birth[couple][K < 4 ? K : 4] ? 1 : 0;
      // A year older: the child of the oldest slot is no longer counted.
      K -= static_cast<int>((children >> (slots_ - 1)) & 1);
      children = ((children << 1) & mask_) | birth;
      K += static_cast<int>(birth);
      if (next_adults < adults) {
        // The oldest children leave with the partner.
        for (int leaving = leaving_[K]; leaving > 0 && children != 0; --leaving) {
          children &= ~(std::uint64_t{1} << (63 - __builtin_clzll(children)));
          --K;
        }
      }
      adults = next_adults;
    }
    return {adults, children};
  }

  static constexpr int kMaxChildSlots = 63;

 private:
  struct Year {
    double single[2][2];  // [couple][with children]
    double birth[2][5];   // [couple][children, 4 for four or more]
  };
  std::vector<Year> years_;
  std::array<int, kMaxChildSlots + 1> leaving_{};  // children leaving a dissolved couple, by count
  std::uint64_t mask_ = 0;
  int slots_ = 0;
};

// The household that the rebuilt records of `row` hold at history index
// `index` (innovation arrays 17 and 18).
HouseholdEnd recorded_household(const Job& job, std::int32_t row, int index, int slots);
