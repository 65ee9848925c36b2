// Training status at the next age. At the first training age it is chosen:
// every out-turn is listed untrained and trained with its full weights, and
// the closing check counts the pair. Later, up to Emax, the cell's status
// persists.

#include "core/nint.h"
#include "decisions/expectations/outcome_stages.h"
#include "decisions/expectations/two_outcome_split.h"
#include "numerics/state_switches.h"

void training_outcomes(DiscExpFrame& f) {
  const JobOptions& o = f.in.job.options;
  const int age = f.ax.period.age;
  const int first = nint(o.EducationOptions(22)), emax = nint(o.ModelOptions(5));
  if (!state_switch::training(o) || age < first || age >= emax) return;
  ExpectationTables& t = f.ax.tables;
  Vec1<std::int64_t>& dest = f.ax.work.destination_cell;
  const double step = static_cast<double>(f.s);
  if (age == first) {
    f.expect_room(2, "training_outcomes");
    const int n = f.n;
    copy_outturn_rows(f, 1, n + 1, n, SplitCopies{true});
    for (int i = 1; i <= n; ++i) {
      t.outcome_next_state(i, f.d) = 0.0;
      t.outcome_next_state(n + i, f.d) = 1.0;
      dest(n + i) = static_cast<std::int64_t>(static_cast<double>(dest(n + i)) + step);
    }
    f.n = 2 * n;
    return;
  }
  for (int i = 1; i <= f.n; ++i) t.outcome_next_state(i, f.d) = f.training_value;
  f.move_destinations(f.training_value);
}
