#pragma once
// The next-period probabilities of the labour-market channels of a cell
// (self-employment, public sector, no wage offer), from a multinomial logit
// over four alternatives or from per-period rate tables, and the split the
// labour-market stages share: two values, weighted per probability set.

#include <array>

#include "core/job.h"
#include "decisions/expectations/disc_exp.h"
#include "decisions/expectations/two_outcome_split.h"

// The probabilities of the base (neither sector, with an offer) and of
// alternatives 1 (self-employed), 2 (public sector), 3 (no wage offer).
struct LogitShares {
  std::array<double, 4> p{};
};

// exp(U(a)) / sum, with the largest utility taken out first so that no
// exponential overflows; the base has utility 0.
LogitShares logit_shares(double u1, double u2, double u3);

// The element of TransitionOptions holding the calendar-year coefficient of
// alternative a (1..3) for the transition out of `year`.
int logit_year_element(int alternative, int year);

// The utilities of one probability set of a cell: set 2 replaces the sector
// terms by the constant pair of elements 10 and 11 of each block.
struct LogitCell {
  int self_employed = 0, public_sector = 0;
  double graduate = 0.0;  // the graduate gate, 0 or 1
  int age = 0, year = 0;
};
double logit_utility(const JobOptions& o, int alternative, int set, const LogitCell& cell);

// The value-1 half of the list: rows n+1..2n, copied from rows 1..n, take
// value 1 and the weights w(row, set) x p1(row, set); rows 1..n take value 0
// and w x p0(row, set). Each set is weighted by its own factor.
template <typename ProbabilityOfOne, typename ProbabilityOfZero>
void split_by_probability_set(DiscExpFrame& f, const char* stage, ProbabilityOfOne&& p1,
                              ProbabilityOfZero&& p0, SplitCopies copies) {
  f.expect_room(2, stage);
  const int n = f.n;
  copy_outturn_rows(f, 1, n + 1, n, copies);
  ExpectationTables& t = f.ax.tables;
  const int variants = t.variant_count(), sets = t.probability_set_count();
  auto weigh = [&](int row, auto&& p) {
    for (int k = 1; k <= sets; ++k) {
      const double factor = p(row, k);
      for (int j = 1; j <= variants; ++j) t.outcome_probability(row, j, k) *= factor;
    }
  };
  for (int r = n + 1; r <= 2 * n; ++r) {
    t.outcome_next_state(r, f.d) = 1.0;
    weigh(r, p1);
  }
  for (int r = 1; r <= n; ++r) {
    t.outcome_next_state(r, f.d) = 0.0;
    weigh(r, p0);
  }
  for (int r = n + 1; r <= 2 * n; ++r)
    f.ax.work.destination_cell(r) = static_cast<std::int64_t>(
        static_cast<double>(f.ax.work.destination_cell(r)) + static_cast<double>(f.s));
  f.n = 2 * n;
  f.dimension_step();
}
