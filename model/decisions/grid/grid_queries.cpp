/*
 * Reads a state grid for its users: the axes of an age as compact records, the lower and upper
 * bounds of the state variables, and a check of the dimension count. Bounds are worked out by a
 * short-lived BoundsOfAge, which looks at the axes of an age and of the next one and turns logs
 * and probabilities back into levels and effects. get_state_bounds_for_age does none of that work:
 * it copies what grid.state_bounds holds, which must be filled beforehand.
 */
#include "decisions/grid/grid_queries.h"

#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "numerics/normal_distribution.h"

// n is the capacity of the table. Active dimensions are packed without gaps, so if only dimensions
// 1 and 3 are active they become records 0 and 1, and the records after them keep their default
// values.
void collect_active_grid_dimensions(const StateGrid& grid, int n, GridAxisRecord* table, int age) {
  for (int record = 0; record < n; ++record) table[record] = GridAxisRecord{};
  int record = 0;
  for (int d = 1; d <= grid.dimension_count(); ++d) {
    const double count = grid.grid_axes(age, 1, d);
    if (!(count > 0.1)) continue;
    // Tested before the write, so a table that is too short stops the run instead of being
    // overrun.
    if (record == n)
      internal_error(
          format("the axis table for age index %d holds %d records, but the age has "
                 "more active dimensions",
                 age, n));
    GridAxisRecord& axis = table[record++];
    axis.lower = grid.grid_axes(age, 2, d);
    axis.upper = grid.grid_axes(age, 3, d);
    axis.count = count;
    // Steps per unit of the axis, not the width of a step: 11 points from 0 to 100 give 0.1, so
    // the value 50 lies 5 steps above the lower bound. Equal bounds, as on an axis with one point,
    // would divide by zero and keep the default step.
    if (axis.upper != axis.lower) axis.step = (count - 1.0) / (axis.upper - axis.lower);
  }
}

void get_state_bounds_for_age(const StateGrid& grid, int age, Vec1<double>& lower_now,
                              Vec1<double>& upper_now, Vec1<double>& lower_next,
                              Vec1<double>& upper_next) {
  const StateBoundsOfAge& b = grid.state_bounds(age);
  auto copy = [](const std::array<double, kStateBoundSlots>& from, Vec1<double>& to) {
    // Vectors are only ever enlarged: a caller's larger vector keeps its size, and its entries
    // past kStateBoundSlots are left untouched.
    if (to.size() < kStateBoundSlots) to.resize(kStateBoundSlots);
    for (int slot = 0; slot < kStateBoundSlots; ++slot) to.data()[slot] = from[slot];
  };
  copy(b.lower_now, lower_now);
  copy(b.upper_now, upper_now);
  copy(b.lower_next, lower_next);
  copy(b.upper_next, upper_next);
}

namespace {

using C = GridCandidate;

// Fills the bounds for one age. Slots are numbered from 1 in the calls and stored one lower. A
// slot that no step sets stays at kNoBound, whereas a modelled quantity without a dimension at
// that age usually gets 0. The object holds references, so the job, switches, ages and grid must
// outlive it.
class BoundsOfAge {
 public:
  BoundsOfAge(const Job& job, const GridSwitches& s, const GridAges& g, const StateGrid& grid,
              int age)
      : job_(job), s_(s), g_(g), grid_(grid), age_(age) {
    const int a = g.age_in_years(age);
    // At the last age, next_ is the age itself, so lookups for the next age repeat this one and do
    // not run past the tables.
    next_ = a < g.last_age && age < grid.age_count() ? age + 1 : age;
    b_.lower_now.fill(kNoBound);
    b_.upper_now.fill(kNoBound);
    b_.lower_next.fill(kNoBound);
    b_.upper_next.fill(kNoBound);
  }

  StateBoundsOfAge compute() {
    const Vec1<double>& resources = job_.options.schedules.column11;
    b_.lower_now[0] = resources(age_);
    b_.lower_next[0] = resources(next_);
    money_upper(1, C::kWealth, &s_.wealth_log);
    // Tests this age only. At the last working age the steps below still run, although the next
    // age may have lost the dimension.
    const bool working = g_.age_in_years(age_) <= g_.last_working_age;
    if (working) {
      wage();
      wage_effect(3, C::kFirstWageEffect, s_.first_wage_effect,
                  std::sqrt(job_.options.WageEquationParameters(20)));
      const OptionRecord& W = job_.options.WageEquationParameters;
      // The larger of the two elements goes under the root, so the bounds cover the wider spread.
      wage_effect(4, C::kSecondWageEffect, s_.second_wage_effect,
                  std::sqrt(std::max(W(18), W(17))));
      money_upper(5, C::kOccupationalPension, &s_.occupational_pension_log);
    } else {
      occupational_pension_in_retirement();
    }
    // Must follow the occupational pension in either branch above, because it can copy the bounds
    // just stored in slot 5.
    personal_pension();
    if (working) money_upper(7, C::kSelfEmploymentValue, &s_.self_employment_value_log);
    money_upper(8, C::kCp2PensionRights, nullptr);
    money_upper(9, C::kIsa, &s_.isa_log);
    if (working) {
      money_upper(10, C::kEmploymentOptionValue, &s_.employment_option_value_log);
      training();
    }
    return b_;
  }

 private:
  int dim(C c, int j) const { return grid_.candidate_dimension(static_cast<int>(c), j); }
  double axis(int j, int component, int d) const { return grid_.grid_axes(j, component, d); }
  // Undoes a log axis by taking the exponential and removing the shift: with shift 1, an axis
  // value of ln 100 returns 99. A null or switched-off log means the axis already holds levels.
  static double level(double v, const LogAxis* log) {
    return log && log->on ? std::exp(v) - log->shift : v;
  }

  // The axis upper bound of the candidate at the age and the next age, 0 where
  // it has no dimension.
  void money_upper(int slot, C c, const LogAxis* log) {
    // Looked up separately for the two ages, since a candidate's dimension number depends on the
    // age; 0 means it has none.
    const int d = dim(c, age_), dn = dim(c, next_);
    b_.upper_now[slot - 1] = d > 0 ? level(axis(age_, 3, d), log) : 0.0;
    b_.upper_next[slot - 1] = dn > 0 ? level(axis(next_, 3, dn), log) : 0.0;
  }

  void wage() {
    const LogAxis* log = s_.estimated_wage_equation ? nullptr : &s_.wage_log;
    // The wage is active at every working age, the only ages that come here, so d needs no test.
    // The next age may lie past the working life, so dn does.
    const int d = dim(C::kWage, age_), dn = dim(C::kWage, next_);
    b_.lower_now[1] = level(axis(age_, 2, d), log);
    b_.upper_now[1] = level(axis(age_, 3, d), log);
    b_.lower_next[1] = dn > 0 ? level(axis(next_, 2, dn), log) : 0.0;
    b_.upper_next[1] = dn > 0 ? level(axis(next_, 3, dn), log) : 0.0;
  }

  // Wage-effect axes hold probabilities; the bounds are the effects at them.
  void wage_effect(int slot, C c, bool on, double sd) {
    if (!on) return;
    const int d = dim(c, age_), dn = dim(c, next_);
    // A probability of 0.5 gives an effect of 0, and 0.975 with a standard deviation of 0.2 gives
    // about 0.39.
    b_.lower_now[slot - 1] = INV_CUM_NORM(axis(age_, 2, d), 0.0, sd);
    b_.upper_now[slot - 1] = INV_CUM_NORM(axis(age_, 3, d), 0.0, sd);
    b_.lower_next[slot - 1] = dn > 0 ? INV_CUM_NORM(axis(next_, 2, dn), 0.0, sd) : 0.0;
    b_.upper_next[slot - 1] = dn > 0 ? INV_CUM_NORM(axis(next_, 3, dn), 0.0, sd) : 0.0;
  }

  // A fixed-term annuity ends after PensionOptions 158: its pension is then
  // bounded by 0 at this age and, from that age on, at the next one.
  void occupational_pension_in_retirement() {
    money_upper(5, C::kOccupationalPension, &s_.occupational_pension_log);
    if (!s_.annuity || !s_.fixed_term_annuity) return;
    const OptionRecord& U = job_.options.PensionOptions;
    // The age index at which the term ends: 75 with first age 20 gives 56. At index 56 only the
    // next bound becomes 0; from 57 on both are 0.
    const int end_index = nint(U(158) - job_.options.ModelOptions(6) + 1.0);
    if (age_ > end_index) b_.upper_now[4] = 0.0;
    if (age_ >= end_index) b_.upper_next[4] = 0.0;
  }

  // Without a dimension of its own the personal pension is carried by the
  // occupational-pension dimension (merged pots, or past its age range).
  void personal_pension() {
    if (!s_.personal_pension_modelled) {
      b_.upper_now[5] = 0.0;
      b_.upper_next[5] = 0.0;
      return;
    }
    const int d = dim(C::kPersonalPension, age_), dn = dim(C::kPersonalPension, next_);
    const LogAxis* log = &s_.personal_pension_log;
    // Decided separately for each age, so in the last year of its own dimension the current bound
    // comes from the personal axis and the next one from slot 5, including any zero set there by
    // an ended annuity.
    b_.upper_now[5] = d > 0 ? level(axis(age_, 3, d), log) : b_.upper_now[4];
    b_.upper_next[5] = dn > 0 ? level(axis(next_, 3, dn), log) : b_.upper_next[4];
  }

  // The training axis runs over the share of time; the current bound leaves
  // room for one more step.
  void training() {
    const int d = dim(C::kTrainingTime, age_);
    if (d == 0) {
      b_.upper_now[10] = 0.0;
      b_.upper_next[10] = 0.0;
      return;
    }
    // Both bounds come from the axis of this age. With an upper end of 1 and 5 points, the next
    // bound is 1 and the current one 1 - 1/5 = 0.8.
    b_.upper_next[10] = axis(age_, 3, d);
    b_.upper_now[10] = axis(age_, 3, d) - 1.0 / axis(age_, 1, d);
  }

  const Job& job_;
  const GridSwitches& s_;
  const GridAges& g_;
  const StateGrid& grid_;
  int age_, next_ = 0;
  StateBoundsOfAge b_;
};

}  // namespace

StateBoundsOfAge compute_state_bounds_of_age(const Job& job, const GridSwitches& s,
                                             const GridAges& g, const StateGrid& grid, int age) {
  return BoundsOfAge(job, s, g, grid, age).compute();
}

// The layout and the grid count their dimensions separately; a difference would make positions in
// one mean something else in the other, so it stops the run.
void check_layout_matches_grid(const StateGrid& grid, int age, int layout_dimension_count) {
  const int grid_count = grid.active_dimension_count(age);
  if (grid_count != layout_dimension_count)
    internal_error(format("the state layout of age index %d has %d dimensions, the state grid %d",
                          age, layout_dimension_count, grid_count));
}

// Takes the pension mode and the suppression setting from the same job settings that GridAges
// copies, so lookups and activity rules work from the same values.
GridLookupSettings grid_lookup_settings(const Job& job) {
  return make_grid_lookup_settings(job.options, job.settings, job.settings.pension_state_mode,
                                   job.settings.pp_dimension_suppressed);
}
