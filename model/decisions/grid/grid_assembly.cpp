/*
 * Turns the candidates' points and bounds into the numbered axes of the state grid. For each age,
 * assemble_state_grid walks the candidates in order, skips the inactive ones, and lets
 * candidate_axis pick either a fixed axis or the values computed beforehand; log axes are
 * transformed last. The dimension total and the divisors of the pension-rights axis are checked
 * before the table is filled, and each axis is checked as soon as it is written. The dimension
 * counter restarts at each age, so a candidate can have different dimension numbers at different
 * ages.
 */
#include "decisions/grid/grid_assembly.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"

namespace {

using C = GridCandidate;

// The number of permitted pairs of health states in one column of the pair table.
int permitted_health_pairs(const Job& job, int column) {
  // Both columns must exist whichever one is asked for, because the health axis switches between
  // them with age.
  const Array2<double>& table = job.health_pair_table;
  if (table.extent(1) < 1 || table.extent(2) < 2)
    fatal_stop(
        {format("the health dimension of the state grid needs health_pair_table with "
                "2 columns, but it has %lld rows and %lld columns",
                static_cast<long long>(table.extent(1)), static_cast<long long>(table.extent(2))),
         "please check the health parameter workbook"});
  // The entries act as 0/1 flags, so their sum is the number of permitted pairs: a column of 1, 0,
  // 1, 1 gives 3 points.
  double sum = 0.0;
  for (std::int64_t row = 1; row <= table.extent(1); ++row) sum += table(row, column);
  return nint(sum);
}

// The result points into `s`, which must outlive it; null means the axis stays in levels. With the
// estimated wage equation the wage bounds are already log residuals and may be negative, so a
// second logarithm must not be taken.
const LogAxis* log_axis_of(const GridSwitches& s, C c) {
  switch (c) {
    case C::kWealth:
      return &s.wealth_log;
    case C::kWage:
      return s.estimated_wage_equation ? nullptr : &s.wage_log;
    case C::kOccupationalPension:
      return &s.occupational_pension_log;
    case C::kPersonalPension:
      return &s.personal_pension_log;
    case C::kSelfEmploymentValue:
      return &s.self_employment_value_log;
    case C::kIsa:
      return &s.isa_log;
    case C::kEmploymentOptionValue:
      return &s.employment_option_value_log;
    default:
      return nullptr;
  }
}

struct Axis {
  double points, lower, upper;
};

// The axis of a candidate (or of child group k) at age index j, in levels.
Axis candidate_axis(const Job& job, const GridAges& g, const CandidateAxisValues& v, C c, int j,
                    int k) {
  const JobOptions& o = job.options;
  const int ci = static_cast<int>(c);
  switch (c) {
    case C::kBirthCohort: {
      const double n = o.SimulationFrameOptions(12);
      return {n, 1.0, n};
    }
    case C::kChildDisability:
      // The children axis has its upper bound plus 1 as points, so more than 1.1 points means the
      // group can have a child at this age. Otherwise one point at 0 holds the dimension open.
      return v.children(j, 1, k) > 1.1 ? Axis{2, 0, 1} : Axis{1, 0, 0};
    case C::kHealth: {
      // The coordinate counts the pairs of the column the cell state decodes
      // it with, at every age.
      const bool first_column = j <= g.health_first_column_last_index;
      const double n = permitted_health_pairs(job, first_column ? 1 : 2);
      return {n, 1.0, n};
    }
    case C::kStudent:
      // Dropping from three points to two keeps the bounds 0 and 2, so the later axis no longer
      // has the middle value 1.
      return g.age_in_years(j) < g.student_first_transition_age ? Axis{3, 0, 2} : Axis{2, 0, 2};
    case C::kContributionRate: {
      const double n = o.PensionOptions(51);
      return {n, 1.0, n};
    }
    case C::kEducation: {
      const double n = o.EducationOptions(1);
      return {n, 1.0, n};
    }
    case C::kChildren:
      return {v.children(j, 1, k), v.children(j, 2, k), v.children(j, 3, k)};
    case C::kWageOffer:
    case C::kSpouseWageOffer:
    case C::kCarer:
    case C::kDlastate:
    case C::kPublicSector:
    case C::kSelfEmployment:
    case C::kWageDiscontinuity:
    case C::kPensionParticipation:
    case C::kPensionTakeUp:
      return {2, 0, 1};
    default:
      return {v.axis(j, 1, ci), v.axis(j, 2, ci), v.axis(j, 3, ci)};
  }
}

int dimensions_at_age(const GridSwitches& s, const GridAges& g, int j) {
  int count = 0;
  for (int ci = 1; ci <= kGridCandidateCount; ++ci) {
    const auto c = static_cast<C>(ci);
    // A candidate may take several dimensions, as the child groups do, so widths are summed rather
    // than candidates counted.
    if (candidate_active(s, g, c, j)) count += candidate_width(g, c);
  }
  return count;
}

// The candidate values replace a quotient with a zero divisor by 0 and carry on, so this check is
// what stops such a job. It does so only if the pension-rights axis is active at some age.
void check_pension_rights_divisors(const Job& job, const GridSwitches& s, const GridAges& g) {
  bool active = false, accrues = false;
  const int accrual_end = nint(job.options.PolicyParameters(84));
  for (int j = 1; j <= job.settings.age_count; ++j) {
    if (!candidate_active(s, g, C::kCp2PensionRights, j)) continue;
    active = true;
    // The first age is left out because its bound divides by the years to the state pension age,
    // not by the ramp divisor.
    accrues = accrues || (j > 1 && g.age_in_years(j) <= accrual_end);
  }
  if (!active) return;
  const double M6 = job.options.ModelOptions(6);
  if (g.earliest_state_pension_age - M6 == 0.0)
    fatal_stop({format("the earliest state pension age (%d) equals the youngest age of the life "
                       "course (ModelOptions element 6):",
                       g.earliest_state_pension_age),
                "the first-age bound of the pension-rights axis divides by their difference; "
                "please check the job file"});
  if (accrues && g.ramp_divisor == 0.0)
    fatal_stop({format("PolicyParameters element 70 (%g) minus the youngest age ModelOptions "
                       "element 6 (%g) plus 1 is 0:",
                       job.options.PolicyParameters(70), M6),
                "the accrual of pension rights divides by it; please check the job file"});
}

// Run after the log step, so it also catches the logarithm of a zero or negative bound plus shift,
// which is minus infinity or not a number.
void check_finite(const GridAges& g, const GridAssembly& out, int j, int d, C c) {
  static constexpr const char* kComponent[] = {"number of points", "lower bound", "upper bound"};
  for (int k = 1; k <= 3; ++k) {
    const double x = out.grid_axes(j, k, d);
    if (std::isfinite(x)) continue;
    fatal_stop({format("the state grid's %s axis at age %d has %s %g (dimension %d):",
                       candidate_name(c), g.age_in_years(j), kComponent[k - 1], x, d),
                "the options of its bounds (or the shift of its log axis) give no finite value; "
                "please check the job file"});
  }
}

// A private pension axis the job models at an age holds at least one point
// when the job solves or simulates on the grid: with none the age's cells
// would count one coordinate more than they hold, and the solution would read
// another state's coordinate in its place (a number of adults of 0, say).
void check_points(const Job& job, const GridAges& g, const GridAssembly& out, int j, int d, C c) {
  if (c != C::kOccupationalPension && c != C::kPersonalPension) return;
  const double points = out.grid_axes(j, 1, d);
  // The personal pension is given no points at ages where the occupational pension has ended, so a
  // personal axis still active at such an age stops here.
  if (points >= 0.5) return;
  const OptionRecord& mo = job.options.ModelOptions;
  // With both switches off, an axis without points is let through.
  if (!(mo(28) > 0.1) && !(mo(29) > 0.5)) return;
  fatal_stop({format("the state grid's %s axis at age %d has %g points (dimension %d):",
                     candidate_name(c), g.age_in_years(j), points, d),
              "the job models it at that age and needs at least one; please check the point "
              "counts of the job file (StatePensionOptions elements 21 to 26)"});
}

}  // namespace

int required_grid_dimension_count(const Job& job, const GridSwitches& s, const GridAges& g) {
  int most = 0;
  for (int j = 1; j <= job.settings.age_count; ++j)
    most = std::max(most, dimensions_at_age(s, g, j));
  return most;
}

GridAssembly assemble_state_grid(const Job& job, const GridSwitches& s, const GridAges& g,
                                 const CandidateAxisValues& values) {
  const int age_count = job.settings.age_count;
  const int required = required_grid_dimension_count(job, s, g);
  const int counted = job.settings.grid_dimension_count;
  if (counted > 0 && counted < required)
    fatal_stop({format("the state grid needs %d dimensions at some age, but the job counts %d "
                       "(grid_dimension_count)",
                       required, counted),
                "please check the state-space switches of the job file"});
  // A count of 0 or less means the job has not counted, and the required number is used. A larger
  // count is kept: 7 counted and 5 required gives a table with 7 dimensions, the last two unused.
  const int dimensions = counted > 0 ? counted : required;
  check_pension_rights_divisors(job, s, g);

  GridAssembly out;
  out.grid_axes.resize(age_count, 3, dimensions);
  out.candidate_dimension.resize(kGridCandidateCount, age_count);
  out.split_flag.resize(age_count, dimensions);
  out.stride_flag.resize(age_count, dimensions);
  for (int j = 1; j <= age_count; ++j) {
    int d = 0;
    for (int ci = 1; ci <= kGridCandidateCount; ++ci) {
      const auto c = static_cast<C>(ci);
      if (!candidate_active(s, g, c, j)) continue;
      // A candidate with several dimensions is recorded by its first one; the others follow
      // directly. Skipped candidates keep 0, which build_state_grid reads as inactive.
      out.candidate_dimension(ci, j) = d + 1;
      const LogAxis* log = log_axis_of(s, c);
      for (int k = 1; k <= candidate_width(g, c); ++k) {
        ++d;
        Axis axis = candidate_axis(job, g, values, c, j, k);
        if (log && log->on) {
          // Both bounds move to logs while the number of points stays: with shift 1, the bounds 0
          // and 99 become 0 and about 4.61.
          axis.lower = std::log(axis.lower + log->shift);
          axis.upper = std::log(axis.upper + log->shift);
        }
        out.grid_axes(j, 1, d) = axis.points;
        out.grid_axes(j, 2, d) = axis.lower;
        out.grid_axes(j, 3, d) = axis.upper;
        out.split_flag(j, d) = candidate_split(c) ? 1 : 0;
        out.stride_flag(j, d) = candidate_stride(g, c, j) ? 1 : 0;
        check_finite(g, out, j, d, c);
        check_points(job, g, out, j, d, c);
      }
    }
  }
  return out;
}
