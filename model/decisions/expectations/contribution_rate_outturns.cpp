// The personal-pension contribution rate at the next age under four review
// variants: in variant 1 the rate never changes; in variant v = 2..4 it is
// reviewed with probability p_v (PensionOptions 81 + v) and a reviewed rate
// is rate j with probability q_v(j) (PensionOptions 52 + 6v + j). Pension
// participation, where it is a state, moves with the rate.

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/expectations/outcome_stages.h"

void contribution_rate_outcomes(DiscExpFrame& f) {
  const JobOptions& o = f.in.job.options;
  const OutcomeChannels& ch = f.ax.channels;
  // With participation as a state (Q) its dimension, d - 1, is filled here
  // too: after a review it follows the new rate (PensionOptions 86 + j);
  // without a review it is the unit's decision, listed as two out-turns of
  // participation 0 and 1 that both carry the no-review weight.
  const bool q = ch.pension_participation.active_next == 1;
  const int rates = nint(o.PensionOptions(51));
  const int cur = ch.contribution_rate.cell_value;
  if (rates < 1 || cur < 1 || cur > rates)
    internal_error(
        format("contribution rate %d of a cell outside the %d rates of the job", cur, rates));
  if (q && (f.d < 2 || ch.pension_participation.dim_next != f.d - 1))
    internal_error("pension participation is not the next-age dimension below the contribution "
                   "rate");
  f.expect_room(q ? rates + 2 : rates, "contribution_rate_outcomes");
  ExpectationTables& t = f.ax.tables;
  Vec1<std::int64_t>& dest = f.ax.work.destination_cell;
  const int n = f.n;
  const auto columns = t.outcome_next_state.extent(2);
  const std::int64_t participation_stride = q ? f.s / f.c : 0;  // S

  // The variants share the weights of the earlier out-turns: every variant
  // column starts from column 1.
  for (int i = 1; i <= n; ++i)
    for (int v = 2; v <= 4; ++v) t.outcome_probability(i, v, 1) = t.outcome_probability(i, 1, 1);

  auto copy_row = [&](int from, int to) {
    for (int v = 1; v <= 4; ++v) t.outcome_probability(to, v, 1) = t.outcome_probability(from, v, 1);
    for (std::int64_t col = 1; col <= columns; ++col)
      t.outcome_next_state(to, col) = t.outcome_next_state(from, col);
    dest(to) = dest(from);
  };

  // Blocks from the last down, so that rows 1..n stay intact until block 1.
  for (int j = rates; j >= 1; --j) {
    const int first = (j - 1) * n;
    for (int src = 1; src <= n; ++src) {
      const int r = first + src;
      if (j > 1) copy_row(src, r);
      if (q && j == cur) {
        // The two participation decisions, from the source row before block
        // j's weights change (block 1 is the source row itself).
        for (int m = 0; m <= 1; ++m) {
          const int u = (rates + m) * n + src;
          copy_row(r, u);
          for (int v = 2; v <= 4; ++v) t.outcome_probability(u, v, 1) *= 1.0 - o.PensionOptions(81 + v);
          t.outcome_next_state(u, f.d) = j;
          t.outcome_next_state(u, f.d - 1) = m;
          t.outcome_value_a(u) = m;
          dest(u) = static_cast<std::int64_t>(static_cast<double>(dest(u)) +
                                              static_cast<double>(f.s) * (j - 1) +
                                              static_cast<double>(participation_stride) * m);
        }
      }
      dest(r) = static_cast<std::int64_t>(static_cast<double>(dest(r)) +
                                          static_cast<double>(f.s) * (j - 1));
      t.outcome_next_state(r, f.d) = j;
      const bool stays = j == cur && !q;  // with Q the no-review weight went to the decisions
      if (!stays) t.outcome_probability(r, 1, 1) = 0.0;
      for (int v = 2; v <= 4; ++v) {
        const double review = o.PensionOptions(81 + v);
        const double drawn = review * o.PensionOptions(52 + 6 * v + j);
        t.outcome_probability(r, v, 1) *= stays ? (1.0 - review) + drawn : drawn;
      }
      if (q) {
        // A reviewed rate brings its own participation value.
        const double value = o.PensionOptions(86 + j);
        t.outcome_next_state(r, f.d - 1) = value;
        dest(r) = static_cast<std::int64_t>(static_cast<double>(dest(r)) +
                                            static_cast<double>(participation_stride) * value);
      }
    }
  }
  f.n = n * (q ? rates + 2 : rates);
  f.dimension_step();
  if (q) f.dimension_step();
}
