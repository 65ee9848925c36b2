#include <array>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "decisions/expectations/outcome_stages.h"
#include "numerics/state_switches.h"

namespace {

constexpr double kPruneMass = 1e-7;
constexpr double kSumTolerance = 1e-9;
// The eight-column rescaling is a memory-bound multiply per row: a fork costs
// more than it saves below this many kept out-turns (bench_expectations: 16384
// rows take 0.4 ms serially, several ms through a fork on a loaded machine).
constexpr int kParallelRenormaliseRows = 1 << 16;

// The number of decision pairs the out-turn list carries, as a factor on the
// total of every probability column: the pension take-up decision and the
// wage-discontinuity decision each double it, and so does the training choice.
double decision_pair_factor(const DiscExpFrame& f) {
  const OutcomeChannels& ch = f.ax.channels;
  const int age = f.ax.period.age, earliest = f.ax.period.cohort_earliest_pension_age;
  const double combined = f.in.job.options.EmploymentOptions(12);
  double factor = 1.0;
  if (ch.pension_take_up.active_next == 1 && ch.pension_take_up.cell_value == 0 && age >= earliest)
    factor *= 2.0;
  if (ch.wage_discontinuity.active_next == 1 && ch.wage_discontinuity.cell_value == 0 &&
      (combined < 0.5 || (age >= earliest && combined > 0.5)))
    factor *= 2.0;
  // At the first training age the training stage lists both choices with
  // the full weights.
  const JobOptions& o = f.in.job.options;
  if (state_switch::training(o) && age == nint(o.EducationOptions(22)) &&
      age < nint(o.ModelOptions(5)))
    factor *= 2.0;
  return factor;
}

// With pension participation as a state, each no-review out-turn carries one
// participation value (outcome_value_a 0 or 1) with the full no-review weight
// and the reviewed out-turns none (-1). The decision evaluation keeps the
// out-turns of one value with those without a value, so each value's share
// is a distribution of its own: the totals are taken per value.
bool participation_pairs(const DiscExpFrame& f) {
  return f.ax.channels.pension_participation.active_next == 1;
}

bool counts_for_value(const ExpectationTables& t, int i, int value) {
  return value < 0 || t.outcome_value_a(i) < -0.5 || nint(t.outcome_value_a(i)) == value;
}

double column_sum(const ExpectationTables& t, int kept, int j, int k, int value) {
  double sum = 0.0;
  for (int i = 1; i <= kept; ++i)
    if (counts_for_value(t, i, value)) sum += t.outcome_probability(i, j, k);
  return sum;
}

// Moves out-turn `from` to row `to`, every per-out-turn value with it.
void move_outturn(AgeExpectations& ax, int from, int to) {
  ExpectationTables& t = ax.tables;
  for (std::int64_t col = 1; col <= t.outcome_next_state.extent(2); ++col)
    t.outcome_next_state(to, col) = t.outcome_next_state(from, col);
  t.outcome_value_a(to) = t.outcome_value_a(from);
  t.outcome_wage_factor(to) = t.outcome_wage_factor(from);
  for (int k = 1; k <= t.probability_set_count(); ++k)
    for (int j = 1; j <= t.variant_count(); ++j)
      t.outcome_probability(to, j, k) = t.outcome_probability(from, j, k);
  ax.work.destination_cell(to) = ax.work.destination_cell(from);
  ax.work.next_health_state(to, 1) = ax.work.next_health_state(from, 1);
  ax.work.next_health_state(to, 2) = ax.work.next_health_state(from, 2);
}

// Drops the out-turns whose weights lie below the threshold in every column,
// keeping the others in order; `dropped` receives each column's dropped mass.
int prune_outturns(AgeExpectations& ax, int n, std::array<std::array<double, 3>, 5>& dropped) {
  ExpectationTables& t = ax.tables;
  const int variants = t.variant_count(), sets = t.probability_set_count();
  const double threshold = kPruneMass / n;
  int kept = 0;
  for (int i = 1; i <= n; ++i) {
    bool negligible = true;
    for (int k = 1; k <= sets && negligible; ++k)
      for (int j = 1; j <= variants && negligible; ++j)
        negligible = t.outcome_probability(i, j, k) < threshold;
    if (negligible) {
      for (int k = 1; k <= sets; ++k)
        for (int j = 1; j <= variants; ++j) dropped[j][k] += t.outcome_probability(i, j, k);
      continue;
    }
    ++kept;
    if (kept != i) move_outturn(ax, i, kept);
  }
  return kept;
}

// Scales the kept weights of every column so that they again add up to the
// column's expected total: the weights dropped are spread over those kept.
void renormalise(AgeExpectations& ax, int kept, double total,
                 const std::array<std::array<double, 3>, 5>& dropped, bool by_participation) {
  ExpectationTables& t = ax.tables;
  const int variants = t.variant_count(), sets = t.probability_set_count();
  std::array<std::array<double, 3>, 5> scale{};
  for (int k = 1; k <= sets; ++k)
    for (int j = 1; j <= variants; ++j)
      scale[j][k] = by_participation ? total / column_sum(t, kept, j, k, 0)
                                     : total / (total - dropped[j][k]);
  auto scale_row = [&](int, std::int64_t i) {
    for (int k = 1; k <= sets; ++k)
      for (int j = 1; j <= variants; ++j) t.outcome_probability(i, j, k) *= scale[j][k];
  };
  if (variants == 4 && sets == 2 && kept >= kParallelRenormaliseRows)
    parallel_for(1, static_cast<std::int64_t>(kept) + 1, Schedule::kStatic, scale_row);
  else
    for (int i = 1; i <= kept; ++i) scale_row(0, i);
}

// Every kept weight non-negative, every checked column adding up to the
// decision-pair factor. Written so that a NaN fails both.
void check_weights(const DiscExpFrame& f, int kept, double total) {
  const ExpectationTables& t = f.ax.tables;
  const int variants = t.variant_count(), sets = t.probability_set_count();
  for (int k = 1; k <= sets; ++k)
    for (int j = 1; j <= variants; ++j)
      for (int i = 1; i <= kept; ++i)
        if (!(t.outcome_probability(i, j, k) >= 0.0))
          fatal_stop({"problem in calculating probability weights"});
  const OutcomeChannels& ch = f.ax.channels;
  const bool labour_moves =
      ch.self_employment.active_next + ch.public_sector.active_next + ch.wage_offer.active_next > 0;
  const int checked_sets = sets == 2 && labour_moves ? 2 : 1;
  const int first_value = participation_pairs(f) ? 0 : -1;
  const int last_value = participation_pairs(f) ? 1 : -1;
  for (int k = 1; k <= checked_sets; ++k)
    for (int j = 1; j <= variants; ++j)
      for (int value = first_value; value <= last_value; ++value) {
        const double sum = column_sum(t, kept, j, k, value);
        if (!(std::abs(sum / total - 1.0) <= kSumTolerance))
          fatal_stop({"problem in evaluation of probabilities for expectation - discrete"});
      }
}

}  // namespace

void finish_outcomes(DiscExpFrame& f, int& point_work_size, int& node_work_size) {
  AgeExpectations& ax = f.ax;
  ExpectationTables& t = ax.tables;
  const int x = t.capacity(), variants = t.variant_count();
  const int emax = nint(f.in.job.options.ModelOptions(5));

  // At Emax the labour-market set has nothing left to move: both sets agree.
  if (t.probability_set_count() > 1 && ax.period.age == emax)
    for (int j = 1; j <= variants; ++j)
      for (int i = 1; i <= x; ++i) t.outcome_probability(i, j, 2) = t.outcome_probability(i, j, 1);

  if (f.n != x) fatal_stop({"issue identifying expectation out-turns"});

  const double total = decision_pair_factor(f);
  std::array<std::array<double, 3>, 5> dropped{};
  const int kept = prune_outturns(ax, f.n, dropped);
  renormalise(ax, kept, total, dropped, participation_pairs(f));
  set_outturn_work_sizes(f.in, ax, kept, point_work_size, node_work_size);
  build_expected_next_values(f.in.value_function_link, f.in.points_per_cell,
                             ax.work.destination_cell, kept,
                             f.in.job.options.ModelOptions(49) > 0.5, ax.next_values);
  check_weights(f, kept, total);
}
