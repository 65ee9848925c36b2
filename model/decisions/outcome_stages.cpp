#include "decisions/outcome_stages.h"

#include "core/fatal.h"
#include "core/text.h"

void outcome_stage_not_built(const char* stage, const char* state) {
  fatal_stop({format("the next-period out-turns of the %s state (%s) are not built in this "
                     "version of the model",
                     state, stage),
              "switch that state off in the job file and restart"});
}

void pension_take_up_outcomes(DiscExpFrame&) {
  outcome_stage_not_built("pension_take_up_outcomes", "pension take-up");
}
void contribution_rate_outcomes(DiscExpFrame&) {
  outcome_stage_not_built("contribution_rate_outcomes", "contribution rate");
}
void wage_discontinuity_outcomes(DiscExpFrame&) {
  outcome_stage_not_built("wage_discontinuity_outcomes", "wage discontinuity");
}
void labour_market_probabilities(DiscExpFrame&) {
  outcome_stage_not_built("labour_market_probabilities", "labour-market");
}
void self_employment_outcomes(DiscExpFrame&) {
  outcome_stage_not_built("self_employment_outcomes", "self-employment");
}
void public_sector_outcomes(DiscExpFrame&) {
  outcome_stage_not_built("public_sector_outcomes", "public sector");
}
void wage_offer_outcomes(DiscExpFrame&) {
  outcome_stage_not_built("wage_offer_outcomes", "wage offer");
}
void training_outcomes(DiscExpFrame&) { outcome_stage_not_built("training_outcomes", "training"); }

// The birth cohort does not change: every out-turn keeps the cell's cohort.
// The point count of the dimension below is not refreshed, as the cohort sits
// directly above the training dimension, which takes no step.
void cohort_outcomes(DiscExpFrame& f) {
  const int v = f.ax.channels.cohort.cell_value;
  Array2<double>& next_state = f.ax.tables.outcome_next_state;
  for (int i = 1; i <= f.n; ++i) next_state(i, f.d) = v;
  f.move_destinations(v - 1.0);
  if (f.c < 1) internal_error("next-age dimension below the cohort has no points");
  f.s /= f.c;
  f.d -= 1;
}
