/*
 * Turns the eighteen tables of the financial age-by-year block into arrays indexed by the frame's
 * row of an age and column of a year. derive_financial_profiles first zeroes the rates, then
 * averages pairs of unemployment tables, copies them to the Second tables when
 * EmploymentOptions(4) is on, and goes on to wage factors, tax residuals and age-year tables. The
 * copies must follow the pair fills because they take whole arrays. The unemployment tables must
 * arrive already sized, since clearing and filling them gives them no shape.
 */
#include "parameters/financial_profiles.h"

#include <algorithm>

#include "core/fatal.h"
#include "core/text.h"
#include "parameters/profile_projection.h"

// A table that a run does not fill reads 0 afterwards instead of keeping the rates of the run
// before. This matters for the Second tables when copying is off, and for the non-graduate tables
// when EducationOptions(10) is 0.5 or more.
void LabourMarketRates::clear_values() {
  for (Array2<double>* t :
       {&SecondFinancialUnemploymentRatesA, &FinancialUnemploymentRatesA,
        &SecondFinancialUnemploymentRatesB, &FinancialUnemploymentRatesB,
        &SecondNonGraduateAgeUnemploymentRates, &NonGraduateAgeUnemploymentRates,
        &SecondHealthStateAgeUnemploymentRates, &HealthStateAgeUnemploymentRates})
    t->fill(0.0);
  for (Array3<double>* t : {&SecondNonGraduateUnemploymentRates, &NonGraduateUnemploymentRates,
                            &SecondHealthStateUnemploymentRates, &HealthStateUnemploymentRates})
    t->fill(0.0);
  for (Vec1<double>* t : {&SecondFinancialAgeUnemploymentRatesA, &FinancialAgeUnemploymentRatesA,
                          &SecondFinancialAgeUnemploymentRatesB, &FinancialAgeUnemploymentRatesB})
    t->fill(0.0);
}

namespace {

// Unemployment tables i and j: age-only rate in column c - Y0 of each table,
// year y in column y - Y0 + 1. The profile is the mean of the pair.
void fill_unemployment_pair(const AgeYearBlockView& block, int i, int j, const ProfileFrame& frame,
                            const OptionRecord& EducationOptions, ImputationStatus& status,
                            const RowCopy& year_rows, const RowCopy& age_rows_copy,
                            const std::function<double&(int row, int col)>& by_year,
                            const std::function<double&(int row)>& by_age) {
  const std::string name =
      format("%s and table %d", block.table_name(i).c_str(), block.workbook_table(j));
  // Only ages present in both tables can be averaged, so the pair covers the later first age to
  // the earlier last age. Ages 32 to 34 and 30 to 34 give 32 to 34; the other frame ages are left
  // to level_fill.
  const CoveredAges covered = covered_ages(frame, std::max(block.first_age(i), block.first_age(j)),
                                           std::min(block.last_age(i), block.last_age(j)), name);
  const int y0 = std::max(block.first_year(i), block.first_year(j));
  const int y1 = std::min(block.last_year(i), block.last_year(j));
  const int Y0 = block.column_lo;
  const bool yearly_mean = EducationOptions(18) < 0.5;
  // Without a common year the mean has no terms. If one table ends in 2001 and the other starts in
  // 2002, then y0 = 2002 and y1 = 2001, and the division below would be 0 by 0. The age-only
  // branch needs no common year and is let through.
  if (yearly_mean && y1 < y0)
    fatal_stop({format("%s share no year, so they give no mean unemployment rate", name.c_str()),
                "please revise the workbook"});
  auto T = [&](int k, int age, int y) { return block.at(age, y - Y0 + 1, k); };
  for (int age = covered.start; age <= covered.end; ++age) {
    double rate = 0.0;
    if (yearly_mean) {
      double sum = 0.0;
      for (int y = y0; y <= y1; ++y) sum += T(i, age, y) + T(j, age, y);
      // The sum holds two readings per year, hence the 0.5 on top of the year count. Readings of
      // 0.03 and 0.05 in one year and 0.04 and 0.05 in the next give 0.5 * 0.17 / 2 = 0.0425.
      rate = 0.5 * sum / (y1 - y0 + 1);
    } else {
      // Each table's age-only rate sits in its own leading column.
      rate = 0.5 * (block.at(age, block.first_year(i) - Y0, i) +
                    block.at(age, block.first_year(j) - Y0, j));
    }
    const int row = frame.row(age);
    by_age(row) = rate;
    // A frame year held by only one table of the pair takes the age's overall rate, so no reading
    // is averaged with a cell outside the other table's years.
    for (int y = frame.F; y <= frame.L; ++y)
      by_year(row, frame.column(y)) =
          (y >= y0 && y <= y1) ? 0.5 * (T(i, age, y) + T(j, age, y)) : rate;
  }
  level_fill(frame, covered, kFinancialUnemploymentRates, status, {year_rows, age_rows_copy});
}

// The callbacks hide the shape of the target, so one routine serves these two-dimensional tables
// and category 1 of the three-dimensional ones.
void fill_pair_2d(const AgeYearBlockView& block, int i, int j, const ProfileFrame& frame,
                  const OptionRecord& EducationOptions, ImputationStatus& status,
                  Array2<double>& by_year, Vec1<double>& by_age) {
  fill_unemployment_pair(
      block, i, j, frame, EducationOptions, status, age_year_rows(by_year), age_rows(by_age),
      [&](int r, int c) -> double& { return by_year(r, c); },
      [&](int r) -> double& { return by_age(r); });
}

// Tax residuals: the table's own years, 0 outside them.
void fill_tax_residuals(const AgeYearBlockView& block, int k, const ProfileFrame& frame,
                        ImputationStatus& status, Array2<double>& profile) {
  const CoveredAges covered =
      covered_ages(frame, block.first_age(k), block.last_age(k), block.table_name(k));
  const int c = block.first_year(k), d = block.last_year(k);
  // These tables have no leading age-only column: year y sits in column y - column_lo, one to the
  // left of its place in an unemployment table.
  for (int age = covered.start; age <= covered.end; ++age)
    for (int y = frame.F; y <= frame.L; ++y)
      profile(frame.row(age), frame.column(y)) =
          (y >= c && y <= d) ? block.at(age, y - block.column_lo, k) : 0.0;
  level_fill(frame, covered, kFinancialTaxResiduals, status, {age_year_rows(profile)});
}

// Age-by-year wage tables: only the table's own ages and years are written.
void fill_age_year_table(const AgeYearBlockView& block, int k, const ProfileFrame& frame,
                         Array2<double>& profile, int* bounds) {
  const int start = std::max(frame.A0, block.first_age(k)),
            end = std::min(frame.A1, block.last_age(k));
  const int c = block.first_year(k), d = block.last_year(k);
  // The reported ages are clipped to the frame but the years are the table's own, so the bounds
  // can name years for which the profile has no column.
  if (bounds != nullptr) {
    bounds[0] = start;
    bounds[1] = end;
    bounds[2] = c;
    bounds[3] = d;
  }
  // When the table and the frame do not overlap, the loops run zero times and the profile keeps
  // its old contents, which is why the caller zeroes it first.
  for (int age = start; age <= end; ++age)
    for (int y = std::max(frame.F, c); y <= std::min(frame.L, d); ++y)
      profile(frame.row(age), frame.column(y)) = block.at(age, y - block.column_lo, k);
}

}  // namespace

void derive_financial_profiles(const AgeYearBlockView& block, const ProfileFrame& frame,
                               const OptionRecord& EducationOptions,
                               const OptionRecord& EmploymentOptions, ImputationStatus& status,
                               const FinancialProfileOutputs& out) {
  LabourMarketRates& rates = *out.rates;
  rates.clear_values();
  const bool single_category = EducationOptions(10) < 0.5;
  fill_pair_2d(block, 1, 4, frame, EducationOptions, status, rates.FinancialUnemploymentRatesA,
               rates.FinancialAgeUnemploymentRatesA);
  fill_pair_2d(block, 2, 5, frame, EducationOptions, status, rates.FinancialUnemploymentRatesB,
               rates.FinancialAgeUnemploymentRatesB);
  if (single_category)
    fill_unemployment_pair(
        block, 3, 6, frame, EducationOptions, status,
        age_year_rows(rates.NonGraduateUnemploymentRates, 1),
        age_rows(rates.NonGraduateAgeUnemploymentRates, 1),
        [&](int r, int c) -> double& { return rates.NonGraduateUnemploymentRates(r, c, 1); },
        [&](int r) -> double& { return rates.NonGraduateAgeUnemploymentRates(r, 1); });

  // The pair fills have already passed through level_fill here, so ages filled from a neighbour
  // are copied along with those read from the workbook.
  if (EmploymentOptions(4) > 0.5) {
    rates.SecondFinancialUnemploymentRatesA = rates.FinancialUnemploymentRatesA;
    rates.SecondFinancialAgeUnemploymentRatesA = rates.FinancialAgeUnemploymentRatesA;
    rates.SecondFinancialUnemploymentRatesB = rates.FinancialUnemploymentRatesB;
    rates.SecondFinancialAgeUnemploymentRatesB = rates.FinancialAgeUnemploymentRatesB;
    if (single_category) {
      rates.SecondNonGraduateUnemploymentRates = rates.NonGraduateUnemploymentRates;
      rates.SecondNonGraduateAgeUnemploymentRates = rates.NonGraduateAgeUnemploymentRates;
    }
  }

  // Tables 7-12 are singles, single non-graduates, single graduates, couples,
  // couple non-graduates, couple graduates; the family numbers singles 1, 3, 5.
  constexpr std::array<int, 6> kFactorTable = {1, 3, 5, 2, 4, 6};
  // Block order is mapped to family order: table 10 (couples) has index 3 in kFactorTable, giving
  // family number 2 and array element 1. Elements from 6 upwards are not written.
  for (int k = 7; k <= 12; ++k)
    fill_drift_factor_profile(block, k, frame, kFinancialWageFactors, status,
                              (*out.WageFactorProfiles)[kFactorTable[k - 7] - 1]);

  for (int k = 13; k <= 14; ++k) {
    Array2<double>& profile = (*out.TaxResidualProfiles)[k - 13];
    profile.fill(0.0);
    fill_tax_residuals(block, k, frame, status, profile);
  }

  for (int k = 15; k <= 18; ++k) {
    Array2<double>& profile = (*out.FinancialAgeYearProfiles)[k - 15];
    profile.fill(0.0);
    // Table 15 reports into entries 0 to 3 and table 17 into entries 4 to 7. For tables 16 and 18
    // the null pointer makes fill_age_year_table skip the report.
    int* bounds = k == 15   ? out.FinancialAgeYearBounds->data()
                  : k == 17 ? out.FinancialAgeYearBounds->data() + 4
                            : nullptr;
    fill_age_year_table(block, k, frame, profile, bounds);
  }
}
