#pragma once
// The parameter set of UK tax function 3 (also read by the regimes that share
// its rules): the tax schedule table with every money row uprated by its
// factor, and the values derived from it for the call's age and year.

#include "shared_inputs.h"
#include "tax_views.h"

namespace taxes {

inline constexpr int kUk3Rows = 210;

struct Uk3Parameters {
  // 3 or 4: UK tax function 4 runs the same rules with its own differences;
  // 1: UK tax function 1's copy, whose income tax, pension amounts and
  // cohort ages follow the same rules.
  int regime = 3;
  // x(r, c) already multiplied by its uprating factor (input elements 109-112).
  double table[4][kUk3Rows + 1] = {};
  int qualifying_age_1 = 999;
  int qualifying_age_2 = 999;
  double SP1 = 0, SP2 = 0;  // state pension of one and of two adults
  double G1 = 0, S1 = 0;    // pension guarantee and its threshold, one adult
  double G2 = 0, S2 = 0;    // the same for two adults
  double D[11] = {};        // disability living allowance of health states 1 to 10
  double rate[7] = {};      // income tax band rates 1 to 6 after the rate shift

  double x(int r, int c) const { return table[c][r]; }
};

// The parameter sets of the calling thread, one per regime, reloaded by every call.
Uk3Parameters& uk3_parameters();
Uk3Parameters& uk4_parameters();
Uk3Parameters& uk1_tax_parameters();

// Reloads the set for this call under the rules of `p.regime`; multiplies
// input element 23 of the block by input element 111.
void uk3_parameter_setup(int age, int year, const PolicyView& policy, const ScheduleView& x,
                         SharedInputBlock& in, Uk3Parameters& p);

// UK tax function 4's checks are fewer: only its housing benefit and council
// tax benefit stop on a negative amount.
inline bool checks_sign(const Uk3Parameters& p) { return p.regime == 3; }

}  // namespace taxes
