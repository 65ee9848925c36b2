// Disability of each child group at the next age: a group keeps the cell's
// state while it has children; the group born at the next age draws a fresh
// state with a probability per child born.

#include "core/fatal.h"
#include "core/text.h"
#include "decisions/expectations/outcome_stages.h"
#include "decisions/expectations/stage_inputs.h"
#include "decisions/expectations/two_outcome_split.h"

void child_disability_outcomes(DiscExpFrame& f) {
  const JobOptions& o = f.in.job.options;
  const OutcomeChannels& ch = f.ax.channels;
  family_column_for_stage(f, "child_disability_outcomes");
  // The groups' children at the next age are read from their own dimensions,
  // which exist only while children are state dimensions.
  if (ch.family.active_next <= 1)
    fatal_stop({format("child_disability_outcomes needs the children of each group at age %d, "
                       "but they are not state dimensions there",
                       f.ax.period.age + 1),
                "model children (ModelOptions element 19) with child disability (HealthOptions "
                "element 6), or switch child disability off, and restart"});
  ExpectationTables& t = f.ax.tables;
  const DiscExpWork& w = f.ax.work;
  for (int g = f.in.settings.child_group_count; g >= 1; --g) {
    const int children_column = w.child_group_dimension(g);
    if (g == ch.newborn_child_group) {
      two_outcome_split(
          f, "child_disability_outcomes",
          [&](int r) {
            return newborn_disability_probability(t.outcome_next_state(r, children_column), o);
          },
          [&](int r) {
            return 1.0 -
                   newborn_disability_probability(t.outcome_next_state(r, children_column), o);
          });
      continue;
    }
    const double state = t.child_group_disability(g);
    Vec1<std::int64_t>& dest = f.ax.work.destination_cell;
    for (int r = 1; r <= f.n; ++r) {
      if (t.outcome_next_state(r, children_column) > 0.5) {
        t.outcome_next_state(r, f.d) = state;
        dest(r) = static_cast<std::int64_t>(static_cast<double>(dest(r)) +
                                            static_cast<double>(f.s) * state);
      } else {
        t.outcome_next_state(r, f.d) = 0.0;
      }
    }
    f.dimension_step();
  }
}
