/*
 * Numbers the axes of the state vector at an age and at the next one, and checks the numbering
 * against the state grid. set_outcome_dimensions runs two counters, one per age, first over the
 * continuous dimensions, then over the channels, with the family last. The positions go into both
 * the layout and the channels, so the active counts of the channels must be set beforehand. Bounds
 * come last, because they index the next age's axes by the positions just given.
 */
#include "decisions/expectations/state_vector_layout.h"

#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/expectations/state_existence.h"
#include "decisions/grid/grid_queries.h"
#include "numerics/state_switches.h"

namespace {

// Stands in for the next-age upper bound at the last age, for the dimensions marked terminal in
// set_next_bounds.
constexpr double kTerminalBound = 1e10;

// Running positions of the current and the next state vector.
struct PositionCounters {
  // Each counter holds the last position handed out, so positions start at 1 and 0 is free to mean
  // no axis.
  int now = 0;
  int next = 0;
  StateVectorLayout& layout;

  // Gives `dimension` its own positions where it exists, `width` axes wide.
  void take(StateDimension dimension, bool exists_now, bool exists_next, int width, int& dim_now,
            int& dim_next) {
    const int index = static_cast<int>(dimension);
    // With now at 3 and a width of 2, the dimension gets position 4 and the counter moves to 5.
    // The two ages advance separately, so one dimension can sit at different positions in them.
    dim_now = exists_now ? now + 1 : 0;
    dim_next = exists_next ? next + 1 : 0;
    layout.position_now[index] = dim_now;
    layout.position_next[index] = dim_next;
    if (exists_now) now += width;
    if (exists_next) next += width;
  }
  void take_continuous(StateDimension dimension, bool exists_now, bool exists_next) {
    ContinuousDimension& d = layout[dimension];
    take(dimension, exists_now, exists_next, 1, d.dim_now, d.dim_next);
  }
  void take_channel(StateDimension dimension, OutcomeChannel& channel) {
    // Only an active count of exactly 1 gives the channel an axis. Channels that span several axes
    // go through take with their own width.
    take(dimension, channel.active_now == 1, channel.active_next == 1, 1, channel.dim_now,
         channel.dim_next);
  }
};

void assign_continuous_positions(const Job& job, const ExpectationSettings& s, int age,
                                 PositionCounters& pos) {
  const StateExistence x(job, s);
  const int lt = s.latest_pension_take_up_age;
  StateVectorLayout& layout = pos.layout;
  using SD = StateDimension;
  auto take = [&](SD d) {
    const auto c = static_cast<GridCandidate>(static_cast<int>(d));
    pos.take_continuous(d, x.now(c, age), x.next(c, age));
  };

  // Wealth needs no existence test and is taken while both counters are 0, so it is position 1 at
  // both ages.
  pos.take_continuous(SD::kWealth, true, true);
  take(SD::kWage);
  take(SD::kFirstWageEffect);
  take(SD::kSecondWageEffect);
  take(SD::kOccupationalPension);

  // Without an axis of its own (occupational pensions off and the earliest
  // take-up age reached) the personal pot moves onto the occupational axis,
  // up to the latest take-up age.
  take(SD::kPersonalPension);
  const bool personal = x.switches().personal_pension_modelled && s.pension_pots_merged == 0;
  ContinuousDimension& pp = layout[SD::kPersonalPension];
  // Only dim_now and dim_next are redirected. The recorded positions stay 0 and the counters do
  // not move, so the comparison with the grid still sees a dimension without an axis. With a
  // latest take-up age of 75, the pot shares the axis at 75 but has no shared next-age axis there,
  // since 76 is past the limit.
  if (personal && age <= lt && pp.dim_now == 0)
    pp.dim_now = layout[SD::kOccupationalPension].dim_now;
  if (personal && age < lt && pp.dim_next == 0)
    pp.dim_next = layout[SD::kOccupationalPension].dim_next;

  take(SD::kSelfEmploymentValue);
  take(SD::kCp1Pension);
  take(SD::kCp2PensionRights);
  take(SD::kIsa);
  take(SD::kEmploymentOptionValue);
}

void assign_channel_positions(const Job& job, const ExpectationSettings& s, OutcomeChannels& ch,
                              PositionCounters& pos) {
  using SD = StateDimension;
  pos.take_channel(SD::kTrainingTime, ch.training);
  pos.take_channel(SD::kBirthCohort, ch.cohort);
  pos.take_channel(SD::kWageOffer, ch.wage_offer);
  pos.take_channel(SD::kSpouseWageOffer, ch.spouse_wage_offer);
  const int nk = s.child_group_count;
  // Any positive active count reserves one axis per child group, and the dim fields point at the
  // first: from a counter of 8 with two groups, the position is 9 and the counter ends at 10.
  pos.take(SD::kChildDisability, ch.child_disability.active_now > 0,
           ch.child_disability.active_next > 0, nk, ch.child_disability.dim_now,
           ch.child_disability.dim_next);
  pos.take_channel(SD::kCarer, ch.carer);
  pos.take_channel(SD::kDlastate, ch.dlastate);
  pos.take_channel(SD::kHealth, ch.health);
  pos.take_channel(SD::kPublicSector, ch.public_sector);
  pos.take_channel(SD::kSelfEmployment, ch.self_employment);
  pos.take_channel(SD::kWageDiscontinuity, ch.wage_discontinuity);
  pos.take_channel(SD::kStudent, ch.student);
  pos.take_channel(SD::kPensionParticipation, ch.pension_participation);
  pos.take_channel(SD::kContributionRate, ch.contribution_rate);
  pos.take_channel(SD::kPensionTakeUp, ch.pension_take_up);
  pos.take_channel(SD::kEducation, ch.education);

  // The family takes the last positions: the number of adults, then the child
  // groups while they are dimensions.
  OutcomeChannel& family = ch.family;
  // The adults switch forces the adults axis at both ages, even where the active count of the
  // family is 0.
  const bool always = state_switch::adults(job.options);
  const bool now = always || family.active_now > 0, next = always || family.active_next > 0;
  // Saved before take advances the counters, because the children's position is measured from the
  // adults' one.
  const int adults_now = pos.now + 1, adults_next = pos.next + 1;
  pos.take(SD::kAdults, now, next, 1, family.dim_now, family.dim_next);
  // The family's active count includes the adults axis, so the child groups are one fewer. With
  // pos.now at 9 and a count of 3, adults are at 10, children start at 11 and the counter ends at
  // 12.
  const int children_now = family.active_now > 1 ? family.active_now - 1 : 0;
  const int children_next = family.active_next > 1 ? family.active_next - 1 : 0;
  pos.layout.position_now[static_cast<int>(SD::kChildren)] = children_now > 0 ? adults_now + 1 : 0;
  pos.layout.position_next[static_cast<int>(SD::kChildren)] =
      children_next > 0 ? adults_next + 1 : 0;
  if (now) pos.now += children_now;
  if (next) pos.next += children_next;
}

// The level of a next-age axis bound: exp(U) - shift for a log axis.
double level_of(const OptionRecord& grid_options, int switch_element, int shift_element, double u) {
  // With a shift of 100, a log bound of ln(1100) comes back as 1000.
  return grid_options(switch_element) > 0.1 ? std::exp(u) - grid_options(shift_element) : u;
}

void set_next_bounds(const Job& job, const PeriodState& period,
                     const std::vector<GridAxisRecord>& next_axes, StateVectorLayout& layout) {
  const JobOptions& o = job.options;
  const OptionRecord& g = o.GridOptions;
  const bool last_age = period.age >= nint(o.ModelOptions(7));
  using SD = StateDimension;
  // Positions start at 1 and the vector at 0. Valid only for a dimension with a next-age axis,
  // which bound tests before calling.
  auto upper = [&](StateDimension d) {
    return next_axes[static_cast<std::size_t>(layout[d].dim_next - 1)].upper;
  };
  // f and shift are the elements of GridOptions with the log switch and the shift of the axis; f
  // of 0 means the bound is already in levels. At the last age next_axes is not read: terminal
  // dimensions get the large constant, the others 0.
  auto bound = [&](StateDimension d, int f, int shift, bool terminal) {
    ContinuousDimension& dim = layout[d];
    if (last_age)
      dim.next_upper_bound = terminal ? kTerminalBound : 0.0;
    else if (dim.dim_next > 0)
      dim.next_upper_bound = f > 0 ? level_of(g, f, shift, upper(d)) : upper(d);
    else
      dim.next_upper_bound = 0.0;
  };
  bound(SD::kWealth, 2, 4, true);
  bound(SD::kOccupationalPension, 14, 16, true);
  bound(SD::kSelfEmploymentValue, 9, 10, false);
  bound(SD::kCp2PensionRights, 0, 0, true);
  bound(SD::kIsa, 7, 8, true);
  bound(SD::kEmploymentOptionValue, 17, 18, false);
  ContinuousDimension& pp = layout[SD::kPersonalPension];
  // A pot that shares the occupational axis must take that axis's bound, since elements 11 and 13
  // would convert it by the wrong switch and shift. This relies on the occupational bound having
  // been set above.
  if (pp.dim_next > 0 && pp.dim_next == layout[SD::kOccupationalPension].dim_next)
    pp.next_upper_bound = layout[SD::kOccupationalPension].next_upper_bound;
  else
    bound(SD::kPersonalPension, 11, 13, false);

  layout.wealth_next_lower_bound = 0.0;
  if (!last_age) {
    const Vec1<double>& lower = o.schedules.column11;
    // The schedule is indexed from 1 by age index, so the next age is one row further on; the
    // range test keeps the read inside the column.
    const int next_period = period.period + 1;
    if (next_period < 1 || next_period > lower.extent(1))
      fatal_stop(
          {format("the lower bound of wealth at age index %d is read from AgeSchedules "
                  "column 11, which holds %lld ages",
                  next_period, static_cast<long long>(lower.extent(1)))});
    layout.wealth_next_lower_bound = lower(next_period);
  }
}

[[noreturn]] void layout_disagrees(int age, const std::string& what) {
  fatal_stop(
      {format("the state layout of age %d disagrees with the state grid: %s", age, what.c_str()),
       "check the state-dimension switches of the job file and restart"});
}

}  // namespace

void set_outcome_dimensions(const Job& job, const ExpectationSettings& settings,
                            const PeriodState& period,
                            const std::vector<GridAxisRecord>& current_axes,
                            const std::vector<GridAxisRecord>& next_axes, OutcomeChannels& channels,
                            StateVectorLayout& layout, const StateGrid* grid, int age_index) {
  // Starts from an empty layout so that no position or bound of an earlier age survives.
  layout = StateVectorLayout{};
  PositionCounters pos{0, 0, layout};
  assign_continuous_positions(job, settings, period.age, pos);
  assign_channel_positions(job, settings, channels, pos);
  layout.dimension_count_now = pos.now;
  layout.dimension_count_next = pos.next;
  // Runs before the counts are compared, so that a mismatch is reported with the name of the
  // dimension and not just as two totals.
  if (grid != nullptr) check_layout_matches_state_grid(job, *grid, age_index, layout);

  const int age = period.age;
  if (pos.now != static_cast<int>(current_axes.size()))
    layout_disagrees(age, format("%d dimensions in the expectations, %zu in the grid", pos.now,
                                 current_axes.size()));
  const bool last_age = age >= nint(job.options.ModelOptions(7));
  // At the last age the next-age count is not compared, and set_next_bounds does not read
  // next_axes there either.
  if (!last_age && pos.next != static_cast<int>(next_axes.size()))
    layout_disagrees(age, format("%d next-age dimensions in the expectations, %zu in the grid",
                                 pos.next, next_axes.size()));
  set_next_bounds(job, period, next_axes, layout);
}

void check_layout_matches_grid_positions(int age, const StateVectorLayout& layout,
                                         const StatePositions& grid_now,
                                         const StatePositions& grid_next) {
  for (int index = 1; index <= kStateDimensionCount; ++index) {
    const auto dimension = static_cast<StateDimension>(index);
    const std::string name = format("%s (%s)", candidate_name(dimension),
                                    candidate_switch_option(dimension));
    // A dimension missing on both sides passes as 0 against 0; one that exists on one side only
    // fails here, as does a shifted one.
    if (layout.position_now[index] != grid_now[index])
      layout_disagrees(age, format("%s at position %d in the expectations, dimension %d in the "
                                   "grid",
                                   name.c_str(), layout.position_now[index], grid_now[index]));
    if (layout.position_next[index] != grid_next[index])
      layout_disagrees(age, format("%s at next-age position %d in the expectations, dimension "
                                   "%d in the grid",
                                   name.c_str(), layout.position_next[index], grid_next[index]));
  }
}


std::vector<GridAxisRecord> active_axes_of_age(const StateGrid& grid, int age_index) {
  const int count = grid.active_dimension_count(age_index);
  // Sized first, because the collector writes through the raw pointer.
  std::vector<GridAxisRecord> axes(static_cast<std::size_t>(count));
  collect_active_grid_dimensions(grid, count, axes.data(), age_index);
  return axes;
}

StatePositions grid_state_positions(const StateGrid& grid, int age_index) {
  StatePositions positions{};
  // Candidates are numbered from 1, so element 0 stays 0 and is not compared.
  for (int index = 1; index <= kStateDimensionCount; ++index)
    positions[index] = grid_dimension_of(grid, static_cast<GridCandidate>(index), age_index);
  return positions;
}

void check_layout_matches_state_grid(const Job& job, const StateGrid& grid, int age_index,
                                     const StateVectorLayout& layout) {
  // Age index 1 is the first age: with ModelOptions element 6 at 20, index 3 is age 22.
  const int age = nint(job.options.ModelOptions(6)) + age_index - 1;
  const bool last_age = age >= nint(job.options.ModelOptions(7)) || age_index >= grid.age_count();
  // At the last age the grid has no next age to ask, so the layout's own positions are compared
  // with themselves and that half of the check passes.
  StatePositions next = layout.position_next;
  if (!last_age) next = grid_state_positions(grid, age_index + 1);
  check_layout_matches_grid_positions(age, layout, grid_state_positions(grid, age_index), next);
}
