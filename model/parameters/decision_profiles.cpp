/*
 * Turns age-by-year tables into age-by-cohort tables by walking each cohort's diagonal: one year
 * older is one row down and one column right. For each cohort the birth year is found first, the
 * fertility block is copied if its option is on, and then a CohortView copies one cell per table
 * and age. Any cell outside a source table ends the run with a message naming the cohort, age and
 * year. The source tables and the table offset in the derived parameters must be filled
 * beforehand.
 */
#include "parameters/decision_profiles.h"

#include <string>

#include "core/fatal.h"
#include "core/nint.h"

namespace {

// Workbook order (single, single non-graduate, single graduate, couple, couple
// non-graduate, couple graduate; level then variance) of the wage profiles,
// whose families list graduates before non-graduates.
constexpr int kWageProfileSource[12] = {1, 2, 5, 6, 3, 4, 7, 8, 11, 12, 9, 10};

// Selects whether the stop message blames the ages or the years of a table.
enum class Outside { kAges, kYears };

// Does not return, so callers can index the table right after their range checks.
[[noreturn]] void stop_outside(const char* what, int birth_year, int age, int year,
                               Outside outside = Outside::kYears) {
  const bool ages = outside == Outside::kAges;
  fatal_stop({std::string("the cohort born in ") + std::to_string(birth_year) + " reaches age " +
                  std::to_string(age) + " in " + std::to_string(year) + ",",
              std::string(ages ? "outside the ages of the " : "outside the years of the ") + what +
                  (ages ? " - check the ages of the model and of the tables"
                        : " - check the birth years of the simulated cohorts")});
}

// Binds one cohort to its target column; the methods are const but write through the target
// reference.
struct CohortView {
  const DerivationFrame& f;
  DerivedParameters& d;
  int cohort;
  int birth_year;

  // Source by model age and series year.
  void from_life_course(const Array2<double>& source, Array2<double>& target, int age) const {
    // For birth year 1980, model ages from 20 and series years from 2000, age 20 reads cell (1, 1)
    // and age 30 reads cell (11, 11).
    const int i = age - f.model_first_age + 1, column = birth_year + age - f.first_series_year + 1;
    if (i > source.extent(1))
      stop_outside("age-by-year parameter tables", birth_year, age, birth_year + age,
                   Outside::kAges);
    if (column < 1 || column > source.extent(2))
      stop_outside("age-by-year parameter tables", birth_year, age, birth_year + age);
    target(i, cohort) = source(i, column);
  }
  // Source by table age and table year.
  void from_table(const Array2<double>& source, Array2<double>& target, int age) const {
    const int i = age - f.model_first_age + 1;
    // The source row counts from the first table age, while the target row counts from the first
    // model age. With an offset of 4, model row 1 reads table row 5.
    const int row = d.table_age_offset + i, column = birth_year + age - d.first_table_year + 1;
    // Ages are tested before years, so a cell outside both is reported as an age problem.
    if (row < 1 || row > source.extent(1) || i > target.extent(1))
      stop_outside("demographic tables", birth_year, age, birth_year + age, Outside::kAges);
    if (column < 1 || column > source.extent(2))
      stop_outside("demographic tables", birth_year, age, birth_year + age);
    target(i, cohort) = source(row, column);
  }
};

// Families 1 and 2 are indexed by single birth year and families 3 and 4 by cohort number, so
// cohorts spaced two years apart take every second source column.
void copy_fertility_probabilities(const DerivationFrame& f, const OptionRecord& sf, int c,
                                  int birth_year, DerivedParameters& d) {
  // Column 1 is the first cohort's birth year: with 1980 first, 1984 gives column 5.
  const int b = birth_year - nint(sf(11)) + 1;
  for (int m = 1; m <= 2; ++m) {
    const Array4<double>& source = d.FertilityProbabilities(m);
    Array4<double>& target = d.FertilityProbabilities(m + 2);
    if (b < 1 || b > source.extent(2))
      stop_outside("fertility probabilities", birth_year, f.model_first_age,
                   birth_year + f.model_first_age);
    for (int k = 1; k <= 5; ++k)
      for (int j = 1; j <= 5; ++j)
        for (Array4<double>::Index g = 1; g <= source.extent(1); ++g)
          target(g, c, j, k) = source(g, b, j, k);
  }
}

}  // namespace

// Spreads the cohorts evenly from sf(11) to sf(10) and rounds to whole years: 1950 to 1960 with
// three cohorts puts cohort 2 at 1950 + 1 * 10 / 2 = 1955. A count of one returns the first year,
// which also avoids dividing by zero.
int cohort_birth_year(const OptionRecord& sf, int cohort) {
  const double last = sf(10), first = sf(11), count = sf(12);
  if (count > 1.5) return nint(first + (cohort - 1) * (last - first) / (count - 1));
  return nint(first);
}

void derive_decision_profiles(const Job& job, const DerivationFrame& f, DerivedParameters& d) {
  const OptionRecord& mo = job.options.ModelOptions;
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  // On this early return the decision arrays keep the values they had.
  if (mo(31) >= 0.5 || f.counts.birth_cohort_count <= 0) return;
  const int last_age = nint(mo(7));
  for (int c = 1; c <= f.counts.birth_cohort_count; ++c) {
    const int b = cohort_birth_year(sf, c);
    if (mo(19) > 0.5) copy_fertility_probabilities(f, sf, c, b, d);
    const CohortView view{f, d, c, b};
    for (int a = f.model_first_age; a <= last_age; ++a) {
      view.from_life_course(d.AgeYearDemographicProfiles(1), d.DecisionDemographicProfiles(1), a);
      view.from_life_course(d.AgeYearDemographicProfiles(2), d.DecisionDemographicProfiles(2), a);
      for (int j = 1; j <= 7; ++j) {
        // Partnership tables 8 to 14 go to the odd targets 3 to 15, and tables 1 to 7 to the even
        // targets 4 to 16, so the two sets interleave.
        view.from_table(d.PartnershipRateTables(7 + j), d.DecisionDemographicProfiles(2 * j + 1), a);
        view.from_table(d.PartnershipRateTables(j), d.DecisionDemographicProfiles(2 * j + 2), a);
      }
      for (int k = 1; k <= 3; ++k)
        view.from_table(d.CompositionRateTables(k), d.DecisionDemographicProfiles(16 + k), a);
      for (int k = 1; k <= 6; ++k) {
        // Factors 1 to 6 keep their places, while 7 to 12 move to 9 to 14 to leave slots 7 and 8
        // for factors 13 and 14.
        view.from_life_course(d.WageFactorProfiles(k), d.DecisionWageFactors(k), a);
        view.from_life_course(d.WageFactorProfiles(6 + k), d.DecisionWageFactors(8 + k), a);
      }
      view.from_life_course(d.WageFactorProfiles(13), d.DecisionWageFactors(7), a);
      view.from_life_course(d.WageFactorProfiles(14), d.DecisionWageFactors(8), a);
      for (int k = 1; k <= 12; ++k) {
        // Targets 3 and 4 read sources 5 and 6, for example; the public employee profiles use the
        // same reordering, 12 slots further on.
        const int source = kWageProfileSource[k - 1];
        view.from_life_course(d.EmployeeWageProfiles(source), d.DecisionWageProfiles(k), a);
        view.from_life_course(d.PublicEmployeeWageProfiles(source), d.DecisionWageProfiles(12 + k),
                              a);
      }
      // These four profiles keep their source order and fill slots 25 to 28.
      for (int k = 1; k <= 4; ++k)
        view.from_life_course(d.SelfEmployedWageProfiles(k), d.DecisionWageProfiles(24 + k), a);
    }
  }
}
