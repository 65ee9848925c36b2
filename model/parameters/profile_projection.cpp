#include "parameters/profile_projection.h"

#include "core/fatal.h"
#include "core/text.h"

void fill_drift_factor_profile(const AgeYearBlockView& block, int k, const ProfileFrame& frame,
                               int kind, ImputationStatus& status, Array2<double>& profile) {
  const CoveredAges covered =
      covered_ages(frame, block.first_age(k), block.last_age(k), block.table_name(k));
  const int c = block.first_year(k), d = block.last_year(k), Y0 = block.column_lo;
  // Years after d are carried from the year before; with d before the series
  // there is no profile year to carry from.
  if (d < frame.F && frame.year_count() > 0)
    fatal_stop({format("%s ends in year %d, before the first series year %d",
                       block.table_name(k).c_str(), d, frame.F),
                "its later years cannot be carried forward: please revise the workbook"});
  for (int age = covered.start; age <= covered.end; ++age) {
    const int i = frame.row(age);
    for (int y = frame.F; y <= frame.L; ++y) {
      const int j = frame.column(y);
      if (y < c)
        profile(i, j) = block.at(age, c - Y0, k);
      else if (y <= d)
        profile(i, j) = block.at(age, y - Y0 + 2, k);
      else if (age == covered.start)
        profile(i, j) = profile(i, j - 1);
      else
        profile(i, j) = profile(i - 1, j - 1) + block.at(age, c - Y0 + 1, k);
    }
  }
  cohort_drift_fill(frame, covered, block.at(covered.start, c - Y0 + 1, k),
                    block.at(covered.end, c - Y0 + 1, k), kind, status, profile);
}

namespace {

void test_variance(double value, bool covered_year, const VarianceMessages* variance) {
  if (variance == nullptr || value >= 1e-7) return;  // NaN fails the test as well
  if (covered_year) fatal_stop({variance->covered_line1, variance->covered_line2});
  fatal_stop({variance->projected_line1, variance->projected_line2});
}

}  // namespace

void fill_projected_profile(const AgeYearBlockView& block, int k, const ProfileFrame& frame,
                            int kind, ImputationStatus& status, Array2<double>& profile,
                            const VarianceMessages* variance) {
  const CoveredAges covered =
      covered_ages(frame, block.first_age(k), block.last_age(k), block.table_name(k));
  const int c1 = block.first_year(k), c2 = block.last_year(k), Y0 = block.column_lo;
  const bool projects = frame.year_count() > 0 && (frame.F < c1 || frame.L > c2);
  // A straight line needs two table years; a single-year table would read a
  // column that carries no year of its own.
  if (projects && c2 <= c1)
    fatal_stop({format("%s covers the single year %d", block.table_name(k).c_str(), c1),
                "two years are needed to project the series years outside it: please revise the "
                "workbook"});
  for (int age = covered.start; age <= covered.end; ++age) {
    const int i = frame.row(age);
    auto table = [&](int year) { return block.at(age, year - Y0, k); };
    // Value of a year before the series, where the forward projection of a
    // table that ends before F + 1 needs one: the table's own straight line.
    auto before_series = [&](int year) {
      if (year <= c2) return table(year);
      return table(c2) + (year - c2) * (table(c2) - table(c2 - 1));
    };
    for (int y = frame.F; y <= frame.L; ++y) {
      const int j = frame.column(y);
      if (y >= c1 && y <= c2) {
        profile(i, j) = table(y);
      } else if (y < c1) {
        profile(i, j) = table(c1) + (c1 - y) * (table(c1) - table(c1 + 1));
      } else {
        const double p1 = j - 1 >= 1 ? profile(i, j - 1) : before_series(y - 1);
        const double p2 = j - 2 >= 1 ? profile(i, j - 2) : before_series(y - 2);
        profile(i, j) = 2.0 * p1 - p2;
      }
      test_variance(profile(i, j), y >= c1 && y <= c2, variance);
    }
  }
  level_fill(frame, covered, kind, status, {age_year_rows(profile)});
}
