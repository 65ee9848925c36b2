#pragma once
// Which state dimensions exist at an age, as the expectations ask it: the
// state grid's own rules (candidate_active) with the run-wide ages the
// expectations were given. The outcome channels, the state layout and the
// cell state take every dimension's existence, now and at the next age, from
// here, so they cannot disagree with the grid they are solved on.

#include "decisions/expectations/expectation_inputs.h"
#include "decisions/grid/grid_candidates.h"

class StateExistence {
 public:
  StateExistence(const Job& job, const ExpectationSettings& settings);

  // The dimension exists at `age` (in years); any age, also past the last.
  bool at(GridCandidate c, int age) const {
    return candidate_active(switches_, ages_, c, age - ages_.first_age + 1);
  }
  bool now(GridCandidate c, int age) const { return at(c, age); }
  bool next(GridCandidate c, int age) const { return at(c, age + 1); }

  const GridSwitches& switches() const { return switches_; }
  const GridAges& ages() const { return ages_; }

 private:
  GridSwitches switches_;
  GridAges ages_;
};
