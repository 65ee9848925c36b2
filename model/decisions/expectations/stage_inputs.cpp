/*
 * Turns a few values of one out-turn into the probabilities the chance stages use.
 * carer_probability applies a health test and then passes a linear index through logistic_shares,
 * while the newborn rule is a plain product. The family lookup hands out a column only when the
 * next age has that axis and stops the job otherwise.
 */
#include "decisions/expectations/stage_inputs.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"

CarerShares logistic_shares(double z) {
  // 1 / (1 + exp(-z)) and exp(-z) / (1 + exp(-z)), each from the exponential
  // of a non-positive number so that neither overflows for large |z|.
  if (z >= 0.0) {
    const double e = std::exp(-z);
    return {1.0 / (1.0 + e), e / (1.0 + e)};
  }
  const double e = std::exp(z);
  return {e / (1.0 + e), 1.0 / (1.0 + e)};
}

CarerShares carer_probability(const CarerRow& row, const JobOptions& o) {
  const auto H = [&](int k) { return o.HealthOptions(k); };
  const int eligible_bound = nint(H(25));
  // The test is strict and a couple fails only when both do: with a bound of 2, health states 3
  // and 2 go on to the index, 3 and 3 do not.
  if (row.health_1 > eligible_bound && (!row.couple || row.health_2 > eligible_bound))
    return {0.0, 1.0};  // no adult healthy enough to care
  const double couple = row.couple ? 1.0 : 0.0;
  // One adult at or above the threshold is enough. For a single adult health_2 is never read.
  const double partner_in_poor_health =
      row.couple && std::max(row.health_1, row.health_2) >= nint(H(28)) ? 1.0 : 0.0;
  const double a = row.next_age;
  const double z = a * H(46) + H(58) + a * a * H(47) + a * a * a * H(48) + row.graduate * H(49) +
                   H(50) * couple + row.children_0_4 * H(52) + row.children_5_10 * H(53) +
                   row.children_11_17 * H(54) + row.disabled_child * H(55) +
                   partner_in_poor_health * H(56) + row.carer_now * H(57);
  return logistic_shares(z);
}

int family_column_for_stage(const DiscExpFrame& f, const char* stage) {
  const int column = f.ax.channels.family.dim_next;
  if (column < 1)
    fatal_stop({format("%s needs the number of adults at the next age, but the family is not "
                       "a state dimension at age %d",
                       stage, f.ax.period.age + 1),
                "model adults as a family dimension (ModelOptions element 18) or switch the "
                "state off, and restart"});
  return column;
}

double newborn_disability_probability(double births, const JobOptions& o) {
  // At a rate of 0.01, two births give 0.02.
  return births < 0.5 ? 0.0 : o.HealthOptions(29) * births;
}
