#include "decisions/expectations/outcome_stages.h"

#include "core/fatal.h"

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
