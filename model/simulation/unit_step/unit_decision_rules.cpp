/*
 * Turns options and the unit's record into employment codes and a choice of contribution-rate
 * rule, comparing real-valued switches with 0.5 or rounding them.
 */
#include "simulation/unit_step/unit_decision_rules.h"

#include "core/nint.h"
#include "simulation/unit_step/unit_store_cells.h"

int fixed_rule_exit_age(const JobOptions& o, const UnitPeriodRecord& record) {
  const auto& A = o.AnalysisOptions;
  // The rounded switch selects one term: with AnalysisOptions 26 at 1 and 31 at 62 the result is
  // 62; at 0 it is `record(10)`.
  return nint(A(26) * A(31)) + record(10) * (1 - nint(A(26)));
}

double full_employment_code(const JobOptions& o) {
  const auto& E = o.EmploymentOptions;
  return E(22) > 0.5 ? E(23) - 1.0 : 1.0 + E(2);
}

void apply_fixed_employment_rule(Job& job, std::int32_t row, std::int32_t p, std::int32_t c,
                                 const UnitPeriodRecord& record) {
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  if (fixed_rule_exit_age(o, record) <= record(3)) {
    // Both adults are cleared without a couple test, whereas before the exit age a single's `emp2`
    // is left as it was.
    s.emp1(row, c) = 0.0;
    s.emp2(row, c) = 0.0;
    return;
  }
  const double f = full_employment_code(o);
  const bool couple = s.na(row, p) > 1.5;
  if (o.EmploymentOptions(3) > 0.5) {
    // The offer is read at column p but the result is stored at c; an offer of 0 gives code 0.
    s.emp1(row, c) = f * required(s.wage_offer, "wage_offer")(row, p);
    if (couple)
      s.emp2(row, c) =
          o.EmploymentOptions(4) > 0.5 ? f * required(s.wage_offer2, "wage_offer2")(row, p) : f;
  } else {
    s.emp1(row, c) = f;
    if (couple) s.emp2(row, c) = f;
  }
}

ContributionRateRule contribution_rate_rule(const JobOptions& o, bool rate_vector_exists) {
  const auto& PO = o.PensionOptions;
  const auto& SF = o.SimulationFrameOptions;
  if (!(o.ModelOptions(26) > 0.5 && PO(11) > 0.5 && rate_vector_exists))
    return ContributionRateRule::kZero;
  // Cubic is tested first, so it wins when both variants are on; if SimulationFrameOptions 65
  // blocks it, linear can still apply.
  if (PO(13) > 0.5 && SF(65) < 0.5) return ContributionRateRule::kInterpolateCubic;
  if (PO(12) > 0.5 && SF(64) < 0.5) return ContributionRateRule::kInterpolateLinear;
  return ContributionRateRule::kKeep;
}
