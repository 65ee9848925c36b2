#include "parameters/base_tables.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"

namespace {

void set_starting_values(DerivedParameters& d) {
  for (auto& t : d.AgeYearDemographicProfiles) t.fill(0.0);
  for (auto& t : d.BirthRateTables) t.fill(0.0);
  for (auto& t : d.WageFactorProfiles) t.fill(0.0);
  for (auto& t : d.EmployeeWageProfiles) t.fill(0.0);
  for (auto& t : d.PublicEmployeeWageProfiles) t.fill(0.0);
  for (auto& t : d.SelfEmployedWageProfiles) t.fill(0.0);
  for (auto& t : d.YearWageFactors) t.fill(0.0);
  d.EducationTransitionProbabilities.fill(0.0);
  // States a job does not use keep factor 1; profiles without data scale by 1.
  d.EducationStateFactors.fill(1.0);
  d.NonGraduateWageProfile.fill(1.0);
  d.HealthWageProfile.fill(1.0);
  d.FinancialYearTable.fill(1.0);
  d.HealthTransitionFirstTable.fill(0.0);
  d.HealthTransitionSecondTable.fill(0.0);
}

// Row of a health table for a model age: ages outside the table take its
// first or last row.
int clamped_row(int age, int first_age, int last_age) {
  return std::max(1, std::min(age - first_age + 1, last_age - first_age + 1));
}

void fill_health_tables(const Job& job, const DerivationFrame& f, const BaseTableSources& s,
                        DerivedParameters& d) {
  const int HS = f.counts.health_state_count;
  if (HS <= 0) return;
  const int A0 = f.model_first_age, last_age = nint(job.options.ModelOptions(7));
  Array4<double>& h1 = d.HealthTransitionFirstTable;
  Array5<double>& h2 = d.HealthTransitionSecondTable;
  for (int age = A0; age <= last_age; ++age) {
    const int age_idx = age - A0 + 1;
    if (age_idx > f.counts.age_count) break;
    if (s.health_first.extent(1) > 0) {
      const int r = clamped_row(age, s.health_first_first_age, s.health_first_last_age);
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
          for (int h = 1; h <= HS; ++h)
            h1(age_idx, h, j, i) = s.health_first(r, (i - 1) * 3 * HS + (j - 1) * HS + h);
    }
    if (s.health_second.extent(1) > 0) {
      const int r = clamped_row(age, s.health_second_first_age, s.health_second_last_age);
      for (int d4 = 1; d4 <= 2; ++d4)
        for (int d5 = 1; d5 <= 3; ++d5)
          for (int h3 = 1; h3 <= HS; ++h3)
            for (int h2_idx = 1; h2_idx <= HS; ++h2_idx)
              h2(age_idx, h2_idx, h3, d4, d5) =
                  s.health_second(r, (d5 - 1) * HS * HS + (h3 - 1) * HS + h2_idx, d4);
    }
  }
}

// Each series over the whole span of series years: inside the table's years
// the rows are consecutive years from its first; before and after, the first
// or last value grows at the series' own rate (a real power of the year
// distance, negative before the table).
void fill_financial_year_table(const Job& job, const DerivationFrame& f,
                               const Array2<double>& T, DerivedParameters& d) {
  const int R = static_cast<int>(T.extent(1)), C = f.counts.financial_series_count;
  if (R <= 0 || C <= 0) return;
  const OptionRecord& eo = job.options.ExpectationOptions;
  const int y1 = nint(T(1, 1)), yR = nint(T(R, 1));
  if (static_cast<long long>(yR) - y1 + 1 > R)
    fatal_stop({"the yearly series of the financial parameters run from " + std::to_string(y1) +
                    " to " + std::to_string(yR) + " in " + std::to_string(R) + " rows:",
                "expected one row per calendar year"});
  for (int t = f.first_series_year; t <= f.last_series_year; ++t) {
    const int row = t - f.first_series_year + 1;
    for (int j = 1; j <= C; ++j) {
      double value;
      if (t < y1)
        value = T(1, j + 1) * std::pow(1.0 + eo(54 + j), t - T(1, 1));
      else if (t > yR)
        value = T(R, j + 1) * std::pow(1.0 + eo(75 + j), t - T(R, 1));
      else
        value = T(t - y1 + 1, j + 1);
      d.FinancialYearTable(row, j) = value;
    }
  }
}

}  // namespace

void fill_base_tables(const Job& job, const DerivationFrame& frame, const BaseTableSources& sources,
                      DerivedParameters& derived) {
  set_starting_values(derived);
  fill_health_tables(job, frame, sources, derived);
  fill_financial_year_table(job, frame, sources.yearly_series, derived);
}
