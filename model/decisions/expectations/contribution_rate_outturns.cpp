// The personal-pension contribution rate at the next age under four review
// variants: in variant 1 the rate never changes; in variant v = 2..4 it is
// reviewed with probability p_v (PensionOptions 81 + v) and a reviewed rate
// is rate j with probability q_v(j) (PensionOptions 52 + 6v + j).

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/expectations/outcome_stages.h"

void contribution_rate_outcomes(DiscExpFrame& f) {
  const JobOptions& o = f.in.job.options;
  const OutcomeChannels& ch = f.ax.channels;
  // Participation as a state is refused with the job's grid: the stage lists
  // contribution rates only.
  if (ch.pension_participation.active_next == 1)
    internal_error("pension participation moves with the contribution rate");
  const int rates = nint(o.PensionOptions(51));
  const int cur = ch.contribution_rate.cell_value;
  if (rates < 1 || cur < 1 || cur > rates)
    internal_error(
        format("contribution rate %d of a cell outside the %d rates of the job", cur, rates));
  f.expect_room(rates, "contribution_rate_outcomes");
  ExpectationTables& t = f.ax.tables;
  Vec1<std::int64_t>& dest = f.ax.work.destination_cell;
  const int n = f.n;
  const auto columns = t.outcome_next_state.extent(2);

  // The variants share the weights of the earlier out-turns: every variant
  // column starts from column 1.
  for (int i = 1; i <= n; ++i)
    for (int v = 2; v <= 4; ++v) t.outcome_probability(i, v, 1) = t.outcome_probability(i, 1, 1);

  // Blocks from the last down, so that rows 1..n stay intact until block 1.
  for (int j = rates; j >= 1; --j) {
    const int first = (j - 1) * n;
    for (int src = 1; src <= n; ++src) {
      const int r = first + src;
      if (j > 1) {
        for (int v = 1; v <= 4; ++v)
          t.outcome_probability(r, v, 1) = t.outcome_probability(src, v, 1);
        for (std::int64_t col = 1; col <= columns; ++col)
          t.outcome_next_state(r, col) = t.outcome_next_state(src, col);
        dest(r) = dest(src);
      }
      dest(r) = static_cast<std::int64_t>(static_cast<double>(dest(r)) +
                                          static_cast<double>(f.s) * (j - 1));
      t.outcome_next_state(r, f.d) = j;
      if (j != cur) t.outcome_probability(r, 1, 1) = 0.0;
      for (int v = 2; v <= 4; ++v) {
        const double review = o.PensionOptions(81 + v);
        const double drawn = review * o.PensionOptions(52 + 6 * v + j);
        t.outcome_probability(r, v, 1) *= j == cur ? (1.0 - review) + drawn : drawn;
      }
    }
  }
  f.n = n * rates;
  f.dimension_step();
}
