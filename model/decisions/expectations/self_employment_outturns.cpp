// Self-employment and public-sector status at the next age, with the
// labour-market stage's probabilities of each set. Neither copies the health
// items, which the health stage writes afterwards.

#include "decisions/expectations/labour_market_transitions.h"
#include "decisions/expectations/outcome_stages.h"

void self_employment_outcomes(DiscExpFrame& f) {
  const LabourMarketProbabilities& lm = f.labour;
  split_by_probability_set(
      f, "self_employment_outcomes", [&](int, int k) { return lm.self_employed[k - 1]; },
      [&](int, int k) { return 1.0 - lm.self_employed[k - 1]; }, SplitCopies{false});
}

// The public sector is open only to those not self-employed at the next age:
// a self-employed out-turn keeps its weight at value 0 and its value-1 copy
// has none.
void public_sector_outcomes(DiscExpFrame& f) {
  const LabourMarketProbabilities& lm = f.labour;
  const int se = f.ax.channels.self_employment.dim_next;
  const ExpectationTables& t = f.ax.tables;
  auto self_employed = [&](int row) { return se > 0 && t.outcome_next_state(row, se) >= 0.5; };
  split_by_probability_set(
      f, "public_sector_outcomes",
      [&](int row, int k) { return self_employed(row) ? 0.0 : lm.public_sector[k - 1]; },
      [&](int row, int k) { return self_employed(row) ? 1.0 : 1.0 - lm.public_sector[k - 1]; },
      SplitCopies{false});
}
