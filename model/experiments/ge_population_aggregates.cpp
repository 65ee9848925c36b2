/*
 * Sums wealth and yearly labour income over the simulated population in the reference period. A
 * first pass gives each row an age index and counts the rows per age, a second lists the row
 * numbers in age order, and the last adds up the deflated amounts in that order. The fixed order
 * matters because floating-point sums depend on it.
 */
#include "experiments/ge_population_aggregates.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/nint.h"
#include "numerics/age_year_pension_ages.h"

void compute_ge_population_aggregates(const Job& job, double& aggregate_wealth,
                                      double& aggregate_labour_income) {
  const JobOptions& o = job.options;
  const PopulationStore& s = job.population;
  const int ages = job.settings.age_count;
  const int rows = s.unit_count;
  const int p = s.reference_period;
  aggregate_wealth = 0.0;
  aggregate_labour_income = 0.0;
  if (ages <= 0 || rows <= 0) return;

  // Rows ordered by age index (a stable counting sort), so that the sums run
  // ages first, then rows, in one pass over the store.
  std::vector<std::int32_t> age_index(static_cast<std::size_t>(rows) + 1);
  // Counts go one slot above their age, so the running sum turns first[a] into the start of age a.
  // With 2, 0 and 1 rows at three ages, first[1..4] becomes 0, 2, 2, 3, the last being the total.
  std::vector<std::int32_t> first(static_cast<std::size_t>(ages) + 2, 0);
  const double youngest = o.ModelOptions(6);
  for (int i = 1; i <= rows; ++i) {
    // With youngest age 20, age 20 gives index 1, and an absent row of age 0 gives -19, which the
    // range test leaves out.
    const std::int32_t a = nint(s.age(i, p) - youngest + 1.0);
    age_index[static_cast<std::size_t>(i)] = a;
    if (a >= 1 && a <= ages) ++first[static_cast<std::size_t>(a) + 1];
  }
  for (int a = 1; a <= ages + 1; ++a)
    first[static_cast<std::size_t>(a)] += first[static_cast<std::size_t>(a) - 1];
  std::vector<std::int32_t> ordered(static_cast<std::size_t>(first[static_cast<std::size_t>(ages) + 1]));
  std::vector<std::int32_t> next(first.begin(), first.end());
  for (int i = 1; i <= rows; ++i) {
    const std::int32_t a = age_index[static_cast<std::size_t>(i)];
    if (a >= 1 && a <= ages) ordered[static_cast<std::size_t>(next[static_cast<std::size_t>(a)]++)] = i;
  }

  const double growth = 1.0 + o.EconomyOptions(9);
  const bool adults_explicit = o.ModelOptions(18) > 0.5;
  for (const std::int32_t i : ordered) {
    std::int32_t age = 0, year = 0, offset = 0;
    AgeYearOptionalOutputs wanted;
    wanted.years_since_first_simulated = &offset;
    derive_age_year_and_pension_ages(job, age_index[static_cast<std::size_t>(i)], s.bcohort(i),
                                     age, year, wanted);
    // At 2% growth, a row two years after the first simulated year is multiplied by 1.02^-2, about
    // 0.961.
    const double f = std::pow(growth, -static_cast<double>(offset));
    // Both rows of a couple carry the unit's full amount: 300 on each, divided by 2, adds up to
    // 300 once.
    const double d = adults_explicit ? s.na(i, p) : 1.0;
    aggregate_wealth += s.w2(i, p) * f / d;
    aggregate_labour_income += s.labinc(i, p) * 52.0 * f / d;
  }
  const double scale = o.SimulationFrameOptions(1);
  aggregate_wealth *= scale;
  aggregate_labour_income *= scale;
}
