// Carer status at the next age: a logistic index in the next age, the
// family's composition at the next age (adults, children by age band), the
// adults' next health, a disabled child, education and lagged carer status.

#include "core/nint.h"
#include "decisions/expectations/outcome_stages.h"
#include "decisions/expectations/stage_inputs.h"
#include "decisions/expectations/two_outcome_split.h"
#include "numerics/state_switches.h"

void carer_outcomes(DiscExpFrame& f) {
  const JobOptions& o = f.in.job.options;
  const OutcomeChannels& ch = f.ax.channels;
  const ExpectationTables& t = f.ax.tables;
  const int family = family_column_for_stage(f, "carer_outcomes");
  const int nk = f.in.settings.child_group_count;
  const int next_age = f.ax.period.age + 1;
  // Children are in the next age's state only while the child dimensions
  // last (up to Emax); later the cell's expected number is banded.
  const bool explicit_children = state_switch::children(o) && ch.family.active_next > 1;
  double disabled_child = 0.0;
  for (int g = 1; g <= nk; ++g)
    if (t.child_group_disability(g) > 0.5) disabled_child = 1.0;
  const bool health_moves = ch.health.active_next == 1;

  auto row_inputs = [&](int r) {
    CarerRow row;
    row.next_age = next_age;
    row.couple = t.outcome_next_state(r, family) > 1.5;
    // Without a moving health state the adults keep the cell's health.
    row.health_1 = health_moves ? f.ax.work.next_health_state(r, 1) : f.ax.cell.cell_health_pair[0];
    row.health_2 = health_moves ? f.ax.work.next_health_state(r, 2) : f.ax.cell.cell_health_pair[1];
    if (explicit_children) {
      for (int g = 1; g <= nk; ++g) {
        const int child_age = next_age - nint(o.DemographicOptions(7 + 2 * g));
        const double children = t.outcome_next_state(r, family + g);
        if (child_age >= 0 && child_age <= 4)
          row.children_0_4 += children;
        else if (child_age >= 5 && child_age <= 10)
          row.children_5_10 += children;
        else if (child_age >= 11 && child_age <= 17)
          row.children_11_17 += children;
      }
    } else {
      const double k = f.ax.cell.cell_children;
      row.children_0_4 = k * (5.0 / 18.0);
      row.children_5_10 = k * (6.0 / 18.0);
      row.children_11_17 = k * (7.0 / 18.0);
    }
    row.disabled_child = disabled_child;
    row.graduate = f.graduate_gate;
    row.carer_now = ch.carer.cell_value;
    return carer_probability(row, o);
  };
  two_outcome_split(
      f, "carer_outcomes", [&](int r) { return row_inputs(r).carer; },
      [&](int r) { return row_inputs(r).not_carer; });
}
