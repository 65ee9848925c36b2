#include "parameters/public_employee_and_health_profiles.h"

#include <algorithm>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "parameters/profile_projection.h"

std::vector<int> used_nongraduate_slots(const OptionRecord& EducationOptions, int category_count) {
  std::vector<int> slots;
  for (int c = 1; c <= 4; ++c)
    if (EducationOptions(10 + c) > 0.5) slots.push_back(c);
  if (static_cast<int>(slots.size()) != category_count)
    fatal_stop(
        {format("elements 11 to 14 of EducationOptions switch on %d non-graduate categories, "
                "but their rounded sum gives %d",
                static_cast<int>(slots.size()), category_count),
         "each must be 0 or 1: please revise model parameters and restart"});
  return slots;
}

void derive_public_employee_wage_factors(const LastProfileInputs& in, const ProfileFrame& frame,
                                         ImputationStatus& status, const LastProfileOutputs& out) {
  // Tables 13-18 are singles, single non-graduates, single graduates, then
  // the same for couples; the family numbers the single groups 7, 9, 11.
  constexpr std::array<int, 6> kFactorTable = {7, 9, 11, 8, 10, 12};
  for (int t = 13; t <= 18; ++t)
    fill_drift_factor_profile(in.public_block, t, frame, kPublicEmployeeWageFactors, status,
                              (*out.WageFactorProfiles)[kFactorTable[t - 13] - 1]);
}

namespace {

// One pair of unemployment tables (block tables a and b) into slice `slice`
// of the age-by-year rates and their age-only companion. `age_only` is the
// column of the by-age table that supplies the age-only rate when the pair's
// years are cut at the first simulated year.
struct UnemploymentPair {
  int a, b;
  int age_only;
  int slice;
};

void fill_unemployment_slice(const AgeYearBlockView& block, const AgeTableView& by_age_table,
                             const UnemploymentPair& pair, bool cut_at_simulation,
                             int first_simulated_year, const ProfileFrame& frame, int kind,
                             ImputationStatus& status, Array3<double>& by_year,
                             Array2<double>& by_age) {
  const CoveredAges covered = covered_ages(frame, block.first_age(pair.a), block.last_age(pair.a),
                                           block.table_name(pair.a));
  const int Y0 = block.first_year(pair.a);
  const int Y1 = cut_at_simulation ? std::min(block.last_year(pair.a), first_simulated_year)
                                   : block.last_year(pair.a);
  // Table b is read at table a's ages and years, so it must hold them.
  if (block.first_age(pair.b) > covered.start || block.last_age(pair.b) < covered.end ||
      (Y1 >= Y0 && (block.first_year(pair.b) > Y0 || block.last_year(pair.b) < Y1)))
    fatal_stop({format("%s does not cover the ages %d to %d and years %d to %d of table %d",
                       block.table_name(pair.b).c_str(), covered.start, covered.end, Y0, Y1,
                       block.workbook_table(pair.a)),
                "please revise the workbook"});
  auto mean_of_pair = [&](int age, int y) {
    return 0.5 * (block.at(age, y - block.column_lo, pair.a) +
                  block.at(age, y - block.column_lo, pair.b));
  };
  for (int age = covered.start; age <= covered.end; ++age) {
    double rate = 0.0;
    if (cut_at_simulation) {
      rate = by_age_table.at(age, pair.age_only);
    } else {
      for (int y = Y0; y <= Y1; ++y) rate += mean_of_pair(age, y);
      rate /= (Y1 - Y0 + 1);
    }
    const int i = frame.row(age);
    by_age(i, pair.slice) = rate;
    for (int y = frame.F; y <= frame.L; ++y)
      by_year(i, frame.column(y), pair.slice) = (y >= Y0 && y <= Y1) ? mean_of_pair(age, y) : rate;
  }
  level_fill(frame, covered, kind, status,
             {age_year_rows(by_year, pair.slice), age_rows(by_age, pair.slice)});
}

// Value s (1, 2) of slice `slice` of a wage-parameter table from column
// `column` of the by-age table, over the ages that table covers.
void fill_wage_parameter(const AgeTableView& table, const CoveredAges& covered, int column,
                         int slice, int s, const ProfileFrame& frame, int kind,
                         ImputationStatus& status, Array3<double>& profile) {
  for (int age = covered.start; age <= covered.end; ++age)
    profile(frame.row(age), slice, s) = table.at(age, column);
  level_fill(frame, covered, kind, status, {[&profile, slice, s](int to, int from) {
               profile(to, slice, s) = profile(from, slice, s);
             }});
}

}  // namespace

void derive_non_graduate_profiles(const LastProfileInputs& in, const ProfileFrame& frame,
                                  const JobOptions& options, ImputationStatus& status,
                                  const LastProfileOutputs& out) {
  const OptionRecord& EducationOptions = options.EducationOptions;
  LabourMarketRates& rates = *out.rates;
  const std::vector<int> slots = used_nongraduate_slots(
      EducationOptions, static_cast<int>(rates.NonGraduateUnemploymentRates.extent(3)));
  const bool cut = EducationOptions(17) > 0.5;
  const int first_simulated_year = nint(options.SimulationFrameOptions(3));
  for (size_t k = 1; k <= slots.size(); ++k) {
    const int c = slots[k - 1];
    // Workbook tables c + 2 and c + 6 are block tables c and c + 4.
    fill_unemployment_slice(
        in.non_graduate_block, in.non_graduate_table2, {c, c + 4, c, static_cast<int>(k)}, cut,
        first_simulated_year, frame, kNonGraduateUnemploymentRates, status,
        rates.NonGraduateUnemploymentRates, rates.NonGraduateAgeUnemploymentRates);
  }
  if (options.EmploymentOptions(4) > 0.5) {
    rates.SecondNonGraduateUnemploymentRates = rates.NonGraduateUnemploymentRates;
    rates.SecondNonGraduateAgeUnemploymentRates = rates.NonGraduateAgeUnemploymentRates;
  }
  // Table 2 is block table 0 of the view (workbook table 2 = 0 + offset 2).
  const AgeYearBlockView& block = in.non_graduate_block;
  const CoveredAges covered = covered_ages(frame, block.first_age(0), block.last_age(0),
                                           format("%s table 2", block.workbook));
  for (size_t k = 1; k <= slots.size(); ++k)
    for (int s = 1; s <= 2; ++s)
      fill_wage_parameter(in.non_graduate_table2, covered, 4 * s + slots[k - 1],
                          static_cast<int>(k), s, frame, kNonGraduateWages, status,
                          *out.NonGraduateWageProfile);
}

void derive_health_state_profiles(const LastProfileInputs& in, const ProfileFrame& frame,
                                  const JobOptions& options, ImputationStatus& status,
                                  const LastProfileOutputs& out) {
  const int H = in.health_state_count;
  LabourMarketRates& rates = *out.rates;
  // Tables 4 to 3 + 2H hold the rates; the workbook has tables up to 11.
  if (H > 4)
    fatal_stop(
        {format(
             "%s: %d health states need unemployment tables 4 to %d, the workbook holds tables 4 "
             "to 11",
             in.health_block.workbook, H, 3 + 2 * H),
         "at most 4 health states: please revise model parameters and restart"});
  const bool cut = options.HealthOptions(2) > 0.5;
  const int first_simulated_year = nint(options.SimulationFrameOptions(3));
  // Workbook tables h + 3 and h + 3 + H are block tables h and h + H.
  for (int h = 1; h <= H; ++h)
    fill_unemployment_slice(in.health_block, in.health_table3, {h, h + H, h, h}, cut,
                            first_simulated_year, frame, kHealthUnemploymentRates, status,
                            rates.HealthStateUnemploymentRates,
                            rates.HealthStateAgeUnemploymentRates);
  if (options.EmploymentOptions(4) > 0.5) {
    rates.SecondHealthStateUnemploymentRates = rates.HealthStateUnemploymentRates;
    rates.SecondHealthStateAgeUnemploymentRates = rates.HealthStateAgeUnemploymentRates;
  }
  if (H <= 0) return;
  const AgeYearBlockView& block = in.health_block;
  const CoveredAges covered = covered_ages(frame, block.first_age(0), block.last_age(0),
                                           format("%s table 3", block.workbook));
  for (int h = 1; h <= H; ++h)
    for (int s = 1; s <= 2; ++s)
      fill_wage_parameter(in.health_table3, covered, s * H + h, h, s, frame, kHealthWages, status,
                          *out.HealthWageProfile);
}
