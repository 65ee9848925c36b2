/*
 * Selects the units the reduced-form equations work on at one age and gathers the state those
 * equations read. Each row is placed in a period column by its calendar year, and its record is
 * then filled step by step, because later steps use earlier results: wealth, for example, needs
 * the year and the pension-in-payment flag. Rows that are passed over keep a default record and a
 * ranking value of 0. The table lookups and the wage computation also serve the net-income
 * evaluation, which reads the wage results written here.
 */
#include "simulation/reduced_forms/reduced_form_units.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/event_table_reads.h"
#include "events/unit_earnings.h"
#include "numerics/age_year_pension_ages.h"

namespace {

double value_or_zero(const StoreArray2& a, int row, int column) {
  return a.present() ? table_at(a, "store", row, column) : 0.0;
}

// The outputs are written through pointers straight into u, together with its age and year, so
// this has to run before any step that uses them.
void fill_time_coordinates(const Job& job, int age_idx, double cohort, ReducedFormUnit& u) {
  AgeYearOptionalOutputs out;
  out.years_since_model_base = &u.years_since_model_base;
  out.years_since_policy_base = &u.years_since_policy_base;
  out.years_since_first_simulated = &u.years_since_first;
  out.state_pension_age = &u.state_pension_age;
  out.state_pension_age_rule = &u.state_pension_rule;
  out.earliest_pension_age = &u.earliest_pension_age;
  out.retirement_threshold_regime2 = &u.threshold_regime2;
  out.retirement_threshold_regime3 = &u.threshold_regime3;
  out.latest_pension_age = &u.latest_pension_age;
  out.wage_penalty_age = &u.wage_penalty_age;
  derive_age_year_and_pension_ages(job, age_idx, cohort, u.age, u.year, out);
}

// Children of the unit by age band, from the ages of its child groups.
void fill_children(const Job& job, int row, int c, ReducedFormUnit& u) {
  const PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  u.terms.children = {0.0, 0.0, 0.0};
  // Without child groups by age, all children are counted in the middle band.
  if (o.ModelOptions(19) <= 0.5) {
    u.terms.children[1] = table_at(s.nk, "nk", row, c);
    return;
  }
  const int groups = nint(o.DemographicOptions(7));
  for (int k = 1; k <= groups; ++k) {
    // Group k keeps its age gap to the adult in element 7 + 2k, so group 1 uses element 9 and
    // group 2 element 11. An adult of 40 with a gap of 30 has a child of 10, in the middle band.
    const double a = s.age(row, c) - o.DemographicOptions(7 + 2 * k);
    // A negative age means the group is not born yet. The limits lie halfway between whole ages,
    // so small rounding errors cannot move a child to another band.
    if (a < -0.5) continue;
    const double n = table_at(s.nk_all, "nk_all", row, c, k);
    // The bands are 0 to 5, 6 to 12 and 13 to just below ModelOptions(6); older children count in
    // none.
    if (a < 5.5) {
      u.terms.children[0] += n;
    } else if (a < 12.5) {
      u.terms.children[1] += n;
    } else if (a < o.ModelOptions(6) - 0.5) {
      u.terms.children[2] += n;
    }
  }
}

void fill_education(const Job& job, int row, int c, int A, ReducedFormUnit& u) {
  const PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  u.education_level = 1.0;
  u.terms.graduate = 0.0;
  u.terms.student = 0.0;
  if (o.ModelOptions(62) <= 0.5) return;
  u.education_level = table_at(s.education, "education", row, 1);
  // The last slot whose age lies below A decides: ages 16, 18, 21 and 99 at A = 20 end with h = 2
  // and so column 3. At the slot's age itself the earlier level still holds.
  for (int h = 1; h <= 4; ++h)
    if (nint(table_at(s.educndage, "educndage", row, h)) < A)
      u.education_level = s.education(row, h + 1);
  if (nint(u.education_level) >= nint(o.EducationOptions(1)) && o.EducationOptions(2) >= 0.5)
    u.terms.graduate = 1.0;
  if (s.student.present() && table_at(s.student, "student", row, c) > 0.5)
    u.terms.student = s.student(row, c);
}

// State 1 stands for both adults unless health is modelled and the adult is older than ho(7), or
// ho(3) lifts that age condition.
void fill_health_and_care(const Job& job, int row, int c, int A, ReducedFormUnit& u) {
  const PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  const OptionRecord& ho = o.HealthOptions;
  u.health1 = u.health2 = 1.0;
  if (o.ModelOptions(45) > 0.5 && (nint(ho(7)) < A || ho(3) > 0.5)) {
    u.health1 = table_at(s.hlthstate, "hlthstate", row, c);
    if (o.ModelOptions(18) > 0.5 && s.na(row, c) > 1.5) {
      const int partner = table_at(s.spouse_link, "spouse_link", row, c);
      // Checked before the link is used as a row index into the age and health stores.
      if (partner < 1 || partner > s.unit_count)
        fatal_stop({"the couple of row " + std::to_string(row) + " in period column " +
                        std::to_string(c) + " has the partner row " + std::to_string(partner) + ",",
                    "expected a row of the population, 1 to " + std::to_string(s.unit_count),
                    kContactSupport});
      // Tested on the partner's own age, so one adult can have a stored state while the other
      // keeps 1.
      if (nint(ho(7)) < nint(s.age(partner, c)) || ho(3) > 0.5)
        u.health2 = table_at(s.hlthstate, "hlthstate", partner, c);
    }
  }
  u.disability = ho(4) > 0.5 ? table_at(s.dlastate, "dlastate", row, c) : 0.0;
  u.carer = ho(5) > 0.5 ? table_at(s.carer, "carer", row, c) : 0.0;
}

double wealth_of_unit(const Job& job, const ReducedFormUnits& units, const ReducedFormUnit& u,
                      int row) {
  const PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  const int d = units.data_column(u);
  double value = table_at(s.w, "w", row, d);
  if (o.ModelOptions(47) > 0.5) value += value_or_zero(s.isa, row, d);
  // With switches of 0 or 1 the product passes 0.5 only when both are on.
  if (o.SelfEmploymentOptions(1) * o.SelfEmploymentOptions(3) > 0.5)
    value += value_or_zero(s.obw, row, d);
  const bool in_payment = u.terms.pension_in_payment > 0.5;
  // Pots are valued at the general pension scale until the pension is in payment, and at the
  // annuity price from then on.
  double v = job.settings.pension_scale_value;
  if (in_payment) {
    // Going backwards the price is that of the next age: age 60 with a first age of 20 gives index
    // 41 forwards and 42 backwards.
    const int age_idx = units.age + (units.direction < 0 ? 1 : 0) - nint(o.ModelOptions(6)) + 1;
    v = reduced_form_annuity_price(job, age_idx, u.year);
  }
  if (o.ModelOptions(11) > 0.5) value += value_or_zero(s.OPpen, row, d) * v;
  if (o.ModelOptions(26) > 0.5) value += value_or_zero(s.PPpen, row, d) * v;
  return value;
}

}  // namespace

double reduced_form_annuity_price(const Job& job, int age_idx, int year) {
  const double price = table_at(job.derived.AgeYearDemographicProfiles(2), "annuity price table",
                                age_idx, year - job.derived.first_series_year + 1);
  // Written as a negation so that a NaN stops the run as well; callers divide by this price.
  if (!(price > 0.0))
    fatal_stop({"the annuity price of age index " + std::to_string(age_idx) + " in " +
                    std::to_string(year) + " is " + std::to_string(price) + ",",
                "expected a positive price to value and convert pensions", kContactSupport});
  return price;
}

double reduced_form_earnings_index(const Job& job, int year) {
  return table_at(job.derived.FinancialYearTable, "FinancialYearTable",
                  year - job.derived.first_series_year + 1, 10);
}

// Years count from 1 at the first series year, so a first year of 1950 puts 2000 at position 51.
double reduced_form_year_series(const Job& job, int series, int year) {
  return table_at(job.derived.MacroYearSeries(series), "MacroYearSeries",
                  year - job.derived.first_series_year + 1);
}

void select_reduced_form_units(Job& job, const SimulationWork& work, int first_column,
                               int last_column, int direction, bool rank_wealth,
                               ReducedFormUnits& units) {
  const PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  const int n = s.unit_count;
  // An empty range, first above last, passes and selects no unit. The backward direction also
  // needs a wealth column after the last one.
  if (first_column <= last_column && (first_column < 1 || last_column > s.age.extent(2) ||
                                      (direction < 0 && last_column + 1 > s.w.extent(2))))
    internal_error("the reduced-form decisions asked for the period columns " +
                   std::to_string(first_column) + " to " + std::to_string(last_column) +
                   " of a store holding " + std::to_string(s.age.extent(2)));
  const int base_year = nint(o.SimulationFrameOptions(3));
  // Age index 1 is the age in ModelOptions(6): with 20 there, index 3 is age 22.
  units.age = work.age_index + nint(o.ModelOptions(6)) - 1;
  units.direction = direction;
  units.first_column = first_column;
  units.last_column = last_column;
  units.rows.resize(n);
  // Resets every record, so a row passed over in this call cannot keep a unit from an earlier one.
  units.rows.fill(ReducedFormUnit{});
  units.unit_counts.resize(std::max(last_column, 1), 2);
  units.unit_counts.fill(0);
  units.earning_counts.resize(std::max(last_column, 1), 2);
  units.earning_counts.fill(0);
  units.ranking.sort_vector.resize(n);
  units.ranking.sort_vector.fill(0.0);
  units.ranking.rank_vector.resize(n);
  const Array2<double>& draws = job.innovations.pension_contribution_draws;

  for (int row = 1; row <= n; ++row) {
    ReducedFormUnit u;
    fill_time_coordinates(job, work.age_index, s.bcohort(row), u);
    const int A = u.age;
    // The base year sits in the reference period's column: reference period 5, base year 2000 and
    // year 2003 give column 8.
    const int c = s.reference_period + u.year - base_year;
    // Has to come before the store reads below, which use c as their column.
    if (c < first_column || c > last_column) continue;
    // Only the row whose own number identifies the unit is kept, so a couple sharing one number is
    // counted once.
    if (!(s.age(row, c) > 0.1) || nint(s.ben_unit(row, c)) != nint(s.psnno(row))) continue;
    u.column = c;
    u.type = s.na(row, c) < 1.5 ? kSingleUnit : kCoupleUnit;
    ++units.unit_counts(c, u.type);

    // Step by step as the equations read them: draw, pension age, pension,
    // children, education, health and care, wealth.
    u.draw = table_at(draws, "innovations of the pension contribution draws", row, work.age_index);
    // Keeps the distance within the rows of the age effects, which end at the two limits.
    u.terms.distance = std::clamp(A - u.state_pension_age, kLowestDistance, kHighestDistance);
    // Going backwards, payment is judged one year ahead: with a pension age of 65, a unit aged 64
    // has 0 forwards and 1 backwards.
    const int age_then = A + (direction < 0 ? 1 : 0);
    u.terms.pension_in_payment = age_then >= nint(table_at(s.prec, "prec", row, 1)) ? 1.0 : 0.0;
    fill_children(job, row, c, u);
    fill_education(job, row, c, A, u);
    fill_health_and_care(job, row, c, A, u);
    units.rows(row) = u;
    if (rank_wealth) units.ranking.sort_vector(row) = wealth_of_unit(job, units, u, row);
  }
}

// Works from the population store as it stands, so it must be called again whenever the row's
// employment changes. The unit needs its column, age, year and education level filled first.
void compute_reduced_form_wages(Job& job, SimulationWork& work, const ReducedFormUnit& unit,
                                int row, const AgeStateBounds& bounds) {
  const PopulationStore& s = job.population;
  UnitEarningsCase e;
  e.row = row;
  e.period = work.age_index;
  e.column = unit.column;
  e.age = unit.age;
  e.calendar_year = unit.year;
  e.state_pension_age = unit.state_pension_age;
  e.education_level = nint(unit.education_level);
  e.training = s.training.present() ? table_at(s.training, "training", row, unit.column) : 0.0;
  const UnitEarnings wages = compute_earnings_and_leisure(job, e, bounds);
  ReducedFormWork& rf = work.reduced_form;
  // Readers pick these slots by number, so the order must stay as it is.
  rf.precomputed_wage_results[0](row) = wages.earnings1;
  rf.precomputed_wage_results[1](row) = wages.wage_rate;
  rf.precomputed_wage_results[2](row) = wages.earnings2;
  rf.precomputed_wage_results[3](row) = wages.hours_ratio;
}
