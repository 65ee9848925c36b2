/*
 * Turns the coordinates of one discrete grid cell into the state that the expectation stages read:
 * channel values, family composition, health pair, wage factors and the cell's offset in the age's
 * grid. A backward walk first pairs each coordinate with its dimension and stride. The period
 * state is then derived again from the cohort, because the later steps read its ages and years.
 * Each dimension adds its share to the offset as it is decoded, and the wage factors come last,
 * since they need the education, health and family values.
 */
#include "decisions/expectations/grid_cell_state.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/expectations/state_existence.h"
#include "numerics/state_switches.h"
#include "parameters/wage_rules.h"

// The first age that counts is one above EducationOptions(22): at that age itself the training
// choice is still being made and is not yet a state.
bool training_decoded_in_cell(const Job& job, int age) {
  const JobOptions& o = job.options;
  return state_switch::training(o) && nint(o.EducationOptions(22)) < age &&
         age <= nint(o.ModelOptions(5));
}

namespace {

// Larger than real ages, so it loses the comparisons that look for the youngest child.
constexpr int kNoAge = 999;

// One decoded dimension: its coordinate and the stride of its axis.
struct Decoded {
  // A default object is an absent dimension, which share() turns into an offset of 0.
  bool present = false;
  double coordinate = 0.0;
  std::int64_t stride = 0;
  int value() const { return nint(coordinate); }
};

// Takes the cell's coordinates from the last one back while the state walk
// moves from the last dimension of the age to the first.
class CoordinateWalk {
 public:
  // Starts both counters at the end. `count` may be smaller than the vector, whose further entries
  // are then ignored. The axes and coordinates are held by reference and must outlive the walk.
  CoordinateWalk(const std::vector<GridAxisRecord>& axes, const Vec1<double>& coordinates,
                 int count, int age)
      : axes_(axes),
        coordinates_(coordinates),
        next_(count),
        dimension_(static_cast<int>(axes.size())),
        age_(age) {
    if (count < 0 || count > coordinates.extent(1))
      fatal_stop({format("the cell of age %d has %d decoded coordinates, but %lld were given", age,
                         count, static_cast<long long>(coordinates.extent(1)))});
  }

  // An absent dimension moves neither counter, so one wrong existence answer would shift the
  // dimensions taken after it.
  Decoded take(bool decoded, const char* what) {
    if (!decoded) return {};
    if (next_ < 1 || dimension_ < 1)
      fatal_stop(
          {format("the cell of age %d has too few coordinates for its %s dimension", age_, what)});
    Decoded d;
    d.present = true;
    d.coordinate = coordinates_(next_);
    if (!std::isfinite(d.coordinate))
      fatal_stop(
          {format("coordinate %d of a cell of age %d (%s) is not a number", next_, age_, what)});
    // The first axis varies fastest, so a stride is the product of the counts before it: with
    // counts 4, 3 and 2 the third dimension has stride 12.
    double stride = 1.0;
    for (int dim = 1; dim < dimension_; ++dim) stride *= axes_[dim - 1].count;
    d.stride = nint64(stride);
    --next_;
    --dimension_;
    return d;
  }
  // Moves past axes without using up coordinates, for dimensions that the cell does not fix.
  void skip(int dimensions) { dimension_ -= dimensions; }
  void expect_all_taken() const {
    // Only the coordinates must be used up. Axes may remain in front, because those that vary
    // inside the cell have no coordinate here.
    if (next_ != 0)
      fatal_stop(
          {format("the cell of age %d has %d coordinates more than its discrete "
                  "dimensions",
                  age_, next_)});
  }

 private:
  const std::vector<GridAxisRecord>& axes_;
  const Vec1<double>& coordinates_;
  int next_;
  int dimension_;
  int age_;
};

// The walk's dimensions of a cell, last dimension of the state vector first.
struct CellCoordinates {
  std::vector<Decoded> children;  // by group, index g - 1
  Decoded adults, education, pension_take_up, contribution_rate, pension_participation, student,
      wage_discontinuity, self_employment, public_sector, health, dlastate, carer;
  std::vector<Decoded> child_disability;
  Decoded cohort, training;
};

CellCoordinates walk_cell(const CellStateInputs& in, const Vec1<double>& coordinates, int count,
                          int age) {
  const ExpectationSettings& s = in.settings;
  const StateExistence x(in.job, s);
  using C = GridCandidate;
  auto here = [&](C c) { return x.now(c, age); };
  // A negative group count is treated as none, as it also sizes the two vectors.
  const int nk = std::max(s.child_group_count, 0);
  CoordinateWalk walk(in.current_axes, coordinates, count, age);
  CellCoordinates c;
  c.children.resize(nk);
  c.child_disability.resize(nk);

  // From here on the order of the calls must mirror the state vector from its end. Two present
  // dimensions in swapped order would take each other's coordinate and stride, and the final count
  // check would not notice.
  const bool children = here(C::kChildren);
  for (int g = nk; g >= 1; --g) c.children[g - 1] = walk.take(children, "children");
  c.adults = walk.take(here(C::kAdults), "number of adults");
  c.education = walk.take(here(C::kEducation), "education");
  c.pension_take_up = walk.take(here(C::kPensionTakeUp), "pension take-up");
  c.contribution_rate = walk.take(here(C::kContributionRate), "contribution rate");
  c.pension_participation = walk.take(here(C::kPensionParticipation), "pension participation");
  c.student = walk.take(here(C::kStudent), "student");
  c.wage_discontinuity = walk.take(here(C::kWageDiscontinuity), "wage discontinuity");
  c.self_employment = walk.take(here(C::kSelfEmployment), "self-employment");
  c.public_sector = walk.take(here(C::kPublicSector), "public sector");
  c.health = walk.take(here(C::kHealth), "health");
  c.dlastate = walk.take(here(C::kDlastate), "dlastate");
  c.carer = walk.take(here(C::kCarer), "carer");
  // One answer serves the whole set of groups: either each has a disability dimension or none has.
  const bool disability = here(C::kChildDisability) && nk > 0;
  for (int g = nk; g >= 1; --g) c.child_disability[g - 1] = walk.take(disability, "disability");
  // The wage offers vary inside the cell: their dimensions are passed over
  // exactly where the grid has them.
  if (here(C::kWageOffer)) walk.skip(here(C::kSpouseWageOffer) ? 2 : 1);
  c.cohort = walk.take(here(C::kBirthCohort), "birth cohort");
  c.training = walk.take(training_decoded_in_cell(in.job, age), "training");
  walk.expect_all_taken();
  return c;
}

// Share of a dimension in the cell offset: (ordinal - 1) x stride.
std::int64_t share(const Decoded& d, int first_value) {
  // `first_value` is the value of the dimension's first point, 1 for ordinals and 0 for flags and
  // counts: value 3 with first value 1 and stride 12 gives 24.
  return d.present ? static_cast<std::int64_t>(d.value() - first_value) * d.stride : 0;
}

// Pair of health states of ordinal `v` among the permitted pairs of the column.
std::array<int, 2> decode_health_pair(const CellStateInputs& in, int age, int v) {
  const Array2<double>* table = &required_health_pair_table(in.settings);
  const int h = in.settings.health_state_count;
  const int column = health_pair_column(in.job, age);
  int total = 0;
  // Walks down the column, adding up its entries, until the running total reaches v; the row where
  // that happens is the pair sought. An ordinal below 1 or beyond the total ends in the stop
  // below.
  for (std::int64_t row = 1; row <= table->extent(1) && v >= 1; ++row) {
    total += nint((*table)(row, column));
    if (total < v) continue;
    if (h < 1) break;
    // The first state varies fastest over the rows: with h = 3, row 5 gives first = 2 and second =
    // (5 - 2) / 3 + 1 = 2.
    const int first = static_cast<int>((row - 1) % h) + 1;
    const int second = static_cast<int>((row - first) / h) + 1;
    // A table with more than h * h rows could yield a second state above h, which stops the run
    // too.
    if (first > h || second > h) break;
    return {first, second};
  }
  fatal_stop({"problem identifying health status"});
}

// Value of a two-year-column profile in `year`: the first column before y1,
// the second from y2 on, linear in between.
double blend_years(double first, double second, int year, int y1, int y2) {
  if (year < y1) return first;
  if (year >= y2) return second;
  // Reached only when y1 <= year < y2, so the divisor is positive even if a profile has equal
  // years. With y1 = 2000, y2 = 2010 and year 2004 the result is 0.6 * first + 0.4 * second.
  const double w = static_cast<double>(year - y1) / (y2 - y1);
  return (1.0 - w) * first + w * second;
}

// Fills adults, children and the equivalence scale from the best source the cell has: child group
// dimensions, else the adults dimension with expected children, else expected values for both.
void set_family(const CellStateInputs& in, const CellCoordinates& c, const PeriodState& period,
                int cohort, ExpectationTables& tables, GridCellState& cell) {
  const JobOptions& o = in.job.options;
  const ExpectationDerivedTables& t = in.derived;
  const int column = std::max(cohort, 1);
  double weight = 0.0;
  cell.cell_youngest_child_age = kNoAge;
  if (!c.children.empty() && c.children.front().present) {
    int youngest = kNoAge;
    double children = 0.0;
    for (std::size_t g = c.children.size(); g >= 1; --g) {
      const double count = c.children[g - 1].coordinate;
      const int group = static_cast<int>(g);
      tables.child_group_children(group) = count;
      // Age of the group at this age, negative while it is not yet born.
      const double d = period.age - o.DemographicOptions(2 * group + 7);
      // Unborn groups keep the no-age mark that set_grid_point_state filled in beforehand.
      if (nint(d) >= 0) tables.child_group_age(group) = nint(d);
      // A group not yet born cannot hold the youngest child.
      if (nint(d) >= 0 && nint(d) < youngest && count > 0.5) youngest = nint(d);
      // A child counts 0.3 up to age 13 and 0.5 from 14 up to DemographicOptions(6). A couple with
      // children of 5 and 15 therefore gets 1 + 0.5 + 0.3 + 0.5 = 2.3.
      if (d > -0.5 && d < 13.5) weight += count * 0.3;
      if (d > 13.5 && d < o.DemographicOptions(6) + 0.5) weight += count * 0.5;
      children += count;
    }
    cell.cell_youngest_child_age = youngest;
    cell.cell_children = children;
    cell.cell_adults = c.adults.coordinate;
  } else if (c.adults.present) {
    cell.cell_adults = c.adults.coordinate;
    // The two factors select a table: one adult gives weights 1 and 0, two adults 0 and 1.
    cell.cell_children =
        (2.0 - cell.cell_adults) * derived_table_value(t.expected_children_single,
                                                       "expected children of a single adult",
                                                       period.period, column) +
        (cell.cell_adults - 1.0) * derived_table_value(t.expected_children_couple,
                                                       "expected children of a couple",
                                                       period.period, column);
    // The expected number has no ages attached, so it takes the lower child weight throughout.
    weight = 0.3 * cell.cell_children;
  } else {
    // An expected number may be a fraction; the scale below takes it as it is.
    cell.cell_adults =
        derived_table_value(t.expected_adults, "expected adults", period.period, column);
    cell.cell_children = derived_table_value(
        t.expected_children_single, "expected children of a single adult", period.period, column);
    weight = 0.3 * cell.cell_children;
  }
  cell.cell_equivalence_scale = 1.0 + 0.5 * (cell.cell_adults - 1.0) + weight;
  cell.cell_scaled_equivalence = cell.cell_equivalence_scale * o.ExpectationOptions(12);
}

void set_wage_discontinuity(const Job& job, const Decoded& d, int age, OutcomeChannels& ch,
                            GridCellState& cell) {
  const OptionRecord& eo = job.options.EmploymentOptions;
  OutcomeChannel& wd = ch.wage_discontinuity;
  // Cleared first, so that the penalties of a cell evaluated earlier cannot remain.
  cell.wage_penalty_now = cell.wage_penalty_next = 0.0;
  wd.cell_value = 0;
  if (eo(8) > 0.5) {
    if (d.present) {
      wd.cell_value = d.value();
      if (wd.cell_value == 1) {
        cell.wage_penalty_now = retirement_wage_penalty(eo, age);
        cell.wage_penalty_next = next_year_retirement_wage_penalty(eo, age);
      }
    } else if (age > nint(job.options.ModelOptions(5) + eo(12))) {
      // Past the last age of the dimension the cell counts as having the discontinuity, but both
      // penalties stay 0.
      wd.cell_value = 1;
    }
  }
  // Replaces the take-up value decoded before, so this function must run after the take-up step of
  // set_grid_point_state.
  if (eo(12) > 0.5) ch.pension_take_up.cell_value = wd.cell_value;
}

void set_wage_factors(const CellStateInputs& in, const PeriodState& period,
                      const OutcomeChannels& ch, GridCellState& cell) {
  const JobOptions& o = in.job.options;
  const ExpectationSettings& s = in.settings;
  const ExpectationDerivedTables& t = in.derived;
  const int age = period.age, emax = nint(o.ModelOptions(5));
  // Row 1 belongs to the age in ModelOptions(6): with 20 there, age 25 reads row 6 now and row 7
  // for the next year.
  const int row_now = age - nint(o.ModelOptions(6)) + 1, row_next = row_now + 1;
  // The neutral factor remains for graduates, for ages above Emax and for jobs without the
  // education state.
  cell.education_wage_factor_now = cell.education_wage_factor_next = 1.0;
  if (state_switch::education(o) && age <= emax) {
    const int year_now = period.year - s.first_series_year + 1;
    // Both conditions are needed: with EducationOptions(2) below 0.5 the cell reads the
    // non-graduate series whatever its category.
    const bool graduate =
        ch.education.cell_value >= nint(o.EducationOptions(1)) && o.EducationOptions(2) >= 0.5;
    const Vec1<double>* series =
        graduate ? t.education_series_graduates : t.education_series_nongraduates;
    const char* series_name =
        graduate ? "education series of graduates" : "education series of non-graduates";
    // A job built without the wage-level series carries the neutral factor
    // 1; one that has them reads them year by year (an index outside them
    // stops naming the series).
    cell.education_series_now = cell.education_series_next = 1.0;
    if (series != nullptr) {
      cell.education_series_now = derived_table_value(series, series_name, year_now);
      cell.education_series_next = derived_table_value(series, series_name, year_now + 1);
    }
    if (!graduate && o.EducationOptions(10) > 0.5) {
      const int category = ch.education.cell_value;
      // The last index picks the two profile years to blend. For the next age both the row and the
      // year move on by one.
      auto factor = [&](int row, int year) {
        const char* name = "NonGraduateWageProfile";
        return blend_years(derived_table_value(t.non_graduate_wage_profile, name, row, category, 1),
                           derived_table_value(t.non_graduate_wage_profile, name, row, category, 2),
                           year, s.non_graduate_profile_first_year,
                           s.non_graduate_profile_last_year);
      };
      cell.education_wage_factor_now = factor(row_now, period.year);
      cell.education_wage_factor_next = factor(row_next, period.year + 1);
    }
  }
  // Stays 1 at Emax itself, unlike the education part, which still includes that age.
  cell.health_wage_factor = 1.0;
  if (state_switch::health(o) &&
      (age > nint(o.HealthOptions(7)) || state_switch::health_at_young_ages(o)) &&
      age < emax) {
    auto factor = [&](int state) {
      const char* name = "HealthWageProfile";
      return blend_years(derived_table_value(t.health_wage_profile, name, row_now, state, 1),
                         derived_table_value(t.health_wage_profile, name, row_now, state, 2),
                         period.year, s.health_profile_first_year, s.health_profile_last_year);
    };
    // For a couple the factors of both partners multiply, so 0.9 and 0.8 give 0.72.
    cell.health_wage_factor = factor(cell.cell_health_pair[0]);
    if (state_switch::adults(o) && cell.cell_adults > 1.5)
      cell.health_wage_factor *= factor(cell.cell_health_pair[1]);
  }
}

}  // namespace

// Fills the period state, the channels' cell values, the child tables and the cell state. `period`
// is both input and output: its age and period number are read before it is derived anew.
void set_grid_point_state(const CellStateInputs& in, const Vec1<double>& cell_coordinates,
                          int coordinate_count, PeriodState& period, OutcomeChannels& ch,
                          ExpectationTables& tables, GridCellState& cell) {
  const Job& job = in.job;
  const JobOptions& o = job.options;
  const ExpectationSettings& s = in.settings;
  const int age = period.age;
  // Done before set_family, which writes an age only for groups already born.
  tables.child_group_age.fill(kNoAge);
  const CellCoordinates c = walk_cell(in, cell_coordinates, coordinate_count, age);

  // The cohort decides the period state, the pension ages and the columns of
  // the demographic tables that everything below reads.
  ch.cohort.cell_value = c.cohort.present ? c.cohort.value() : 0;
  period = derive_period_state(job, period.period, ch.cohort.cell_value);

  // The offset counts from 0, and the order in which shares are added does not matter; what
  // matters is the first value given for each dimension.
  std::int64_t offset = share(c.training, 0) + share(c.cohort, 1);
  cell.training_coordinate = c.training.present ? c.training.coordinate : 0.0;

  set_family(in, c, period, ch.cohort.cell_value, tables, cell);
  for (const Decoded& group : c.children) offset += share(group, 0);
  offset += share(c.adults, 1);
  // Without an adults dimension the channel keeps the value it had.
  if (c.adults.present) ch.family.cell_value = c.adults.value();

  // Category 1 is the fallback, so that tables indexed by education still get a valid ordinal.
  ch.education.cell_value = c.education.present ? c.education.value() : 1;
  offset += share(c.education, 1);

  // Without a dimension, take-up follows from age alone: strictly above the earliest take-up age
  // if it is a decision, else strictly above the cohort's state pension age.
  OutcomeChannel& take_up = ch.pension_take_up;
  if (c.pension_take_up.present)
    take_up.cell_value = c.pension_take_up.value();
  else if (state_switch::pension_take_up_decision(o))
    take_up.cell_value = age > s.earliest_pension_take_up_age ? 1 : 0;
  else
    take_up.cell_value = age > period.cohort_state_pension_age ? 1 : 0;
  offset += share(c.pension_take_up, 0);

  ch.contribution_rate.cell_value = c.contribution_rate.present ? c.contribution_rate.value() : 0;
  offset += share(c.contribution_rate, 1);
  // Left untouched when the dimension is absent, unlike the neighbouring channels, which fall back
  // to 0.
  if (c.pension_participation.present)
    ch.pension_participation.cell_value = c.pension_participation.value();
  offset += share(c.pension_participation, 0);

  ch.student.cell_value = c.student.present ? c.student.value() : 0;
  // From EducationOptions(104) on, a positive value counts as a single step: value 3 with stride 6
  // adds 18 before that age and 6 from then on.
  if (c.student.present) {
    if (age < nint(o.EducationOptions(104)))
      offset += share(c.student, 0);
    else if (ch.student.cell_value > 0)
      offset += c.student.stride;
  }

  // Placed after the take-up share has been added, because it may overwrite the take-up value.
  set_wage_discontinuity(job, c.wage_discontinuity, age, ch, cell);
  offset += share(c.wage_discontinuity, 0);

  ch.self_employment.cell_value = c.self_employment.present ? c.self_employment.value() : 0;
  offset += share(c.self_employment, 0);
  ch.public_sector.cell_value = c.public_sector.present ? c.public_sector.value() : 0;
  offset += share(c.public_sector, 0);

  if (c.health.present) {
    ch.health.cell_value = c.health.value();
    offset += share(c.health, 1);
    // The channel keeps the ordinal among the permitted pairs, while the cell gets the two states
    // behind it.
    cell.cell_health_pair = decode_health_pair(in, age, ch.health.cell_value);
  } else {
    ch.health.cell_value = 1;
    cell.cell_health_pair = {1, 1};
  }

  ch.dlastate.cell_value = c.dlastate.present ? c.dlastate.value() : 0;
  offset += share(c.dlastate, 0);
  ch.carer.cell_value = c.carer.present ? c.carer.value() : 0;
  offset += share(c.carer, 0);
  for (std::size_t g = 1; g <= c.child_disability.size(); ++g) {
    const Decoded& d = c.child_disability[g - 1];
    if (!d.present) continue;
    // Groups without the dimension are passed over above, so their table entries stay as they
    // were.
    tables.child_group_disability(static_cast<std::int64_t>(g)) = d.coordinate;
    offset += share(d, 0);
  }
  // Number of grid points that lie before the cell's first point; wage offers add nothing, since
  // they vary inside the cell.
  cell.cell_offset = offset;
  set_wage_factors(in, period, ch, cell);
}
