#include "parameters/annuity_factors.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"

namespace {

struct AnnuityRows {
  int x;   // terminal row: the last age paid
  int P;   // row of the lowest pension age
  int s0;  // last row at which both partners live for certain
};

// Rows are clamped into the table: a term or age beyond the last model age
// ends at the last model age, a pension age below the first model age starts
// at the first.
AnnuityRows annuity_rows(const Job& job, int age_count) {
  const OptionRecord& E = job.options.PensionOptions;
  const double first_age = job.options.ModelOptions(6);
  AnnuityRows rows;
  rows.x = E(157) > 0.5 ? nint(E(158) - first_age + 1) : age_count;
  rows.x = std::clamp(rows.x, 1, age_count);
  rows.P = std::clamp(job.settings.earliest_pension_age - nint(first_age) + 1, 1, rows.x);
  rows.s0 = std::clamp(nint(E(168) - first_age + 1), 1, rows.x);
  return rows;
}

void single_life_factors(const Job& job, const AnnuityRows& rows, const Array2<double>& q,
                         Array2<double>& A) {
  const OptionRecord& E = job.options.PensionOptions;
  const bool fixed_term = E(157) > 0.5;
  const double growth = 1.0 + E(164), discount = 1.0 + E(162);
  const int SY = static_cast<int>(A.extent(2));
  for (int c = 1; c <= SY; ++c) A(rows.x, c) = 1.0;
  for (int c = SY; c >= 1; --c) {
    const int next = std::min(c + 1, SY);
    for (int i = rows.x - 1; i >= rows.P; --i) {
      const double survival = fixed_term ? 1.0 : 1.0 - q(i, c);
      A(i, c) = 1.0 + growth * survival * A(i + 1, next) / discount;
    }
    for (int i = rows.P - 1; i >= 1; --i) A(i, c) = A(i + 1, next);
  }
}

[[noreturn]] void stop_on_couple_states(const DerivationFrame& f, int row, int column) {
  fatal_stop({"Error in computing the couple annuity factors: the survival states of a couple",
              "do not add up to 1 at age " + std::to_string(f.model_first_age + row - 1) +
                  " in " + std::to_string(f.first_series_year + column - 1) +
                  " - check the partner death probabilities"});
}

// Last-survivor factors. The state probabilities (both alive B, one alive O,
// both dead D) run forward along each cohort's diagonal from the age up to
// which both live for certain, through the terminal row, so every row the
// backward recursion reads is set.
void couple_factors(const Job& job, const DerivationFrame& f, const AnnuityRows& rows,
                    const Array2<double>& q, Array2<double>& S) {
  const OptionRecord& E = job.options.PensionOptions;
  const double growth = 1.0 + E(164), discount = 1.0 + E(162);
  const int AGE = static_cast<int>(S.extent(1)), SY = static_cast<int>(S.extent(2));
  Array2<double> B(AGE, SY), O(AGE, SY), D(AGE, SY);
  for (int c = 1; c <= SY; ++c)
    for (int i = 1; i <= rows.s0; ++i) B(i, c) = 1.0;
  for (int i = rows.s0 + 1; i <= rows.x; ++i) {
    for (int c = SY; c >= 1; --c) {
      const int before = std::max(c - 1, 1);
      const double p = q(i - 1, before);
      const double b = B(i - 1, before), o = O(i - 1, before);
      B(i, c) = (1.0 - p) * (1.0 - p) * b;
      O(i, c) = 2.0 * p * (1.0 - p) * b + (1.0 - p) * o;
      D(i, c) = p * p * b + D(i - 1, before) + p * o;
      // Written so that a NaN fails as well.
      if (!(std::fabs(B(i, c) + O(i, c) + D(i, c) - 1.0) <= 0.0001))
        stop_on_couple_states(f, i, c);
    }
  }
  for (int c = 1; c <= SY; ++c) S(rows.x, c) = 1.0;
  for (int c = SY; c >= 1; --c) {
    const int next = std::min(c + 1, SY);
    for (int i = rows.x - 1; i >= rows.P; --i) {
      if (D(i, c) > 0.99999)
        S(i, c) = 1.0;
      else
        S(i, c) = 1.0 + growth * ((1.0 - D(i + 1, next)) / (1.0 - D(i, c))) * S(i + 1, next) /
                            discount;
    }
    for (int i = rows.P - 1; i >= 1; --i) S(i, c) = S(i + 1, next);
  }
}

}  // namespace

void copy_partner_death_probabilities(const DerivationFrame& f, DerivedParameters& d) {
  Array2<double>& table = d.AgeYearDemographicProfiles(1);
  const int rows = std::min(f.last_table_age - f.model_first_age + 1, f.counts.age_count);
  for (int c = 1; c <= f.series_year_count(); ++c) {
    const int table_column = f.first_series_year + c - 1 - f.first_table_year + 1;
    if (table_column < 1 || table_column > d.pmort_all2.extent(2)) continue;
    for (int i = 1; i <= rows; ++i) {
      const int table_row = f.model_first_age + i - 1 - f.first_table_age + 1;
      if (table_row < 1 || table_row > d.pmort_all2.extent(1)) continue;
      table(i, c) = d.pmort_all2(table_row, table_column);
    }
  }
}

void derive_annuity_factors(const Job& job, const DerivationFrame& f, DerivedParameters& d) {
  const OptionRecord& E = job.options.PensionOptions;
  Array2<double>& A = d.AgeYearDemographicProfiles(2);
  if (A.empty()) return;
  if (E(165) >= 0.5) {
    A.fill(E(166));
    return;
  }
  const Array2<double>& q = d.AgeYearDemographicProfiles(1);
  const AnnuityRows rows = annuity_rows(job, static_cast<int>(A.extent(1)));
  single_life_factors(job, rows, q, A);
  const double w = E(167);
  if (w > 0.01) {
    Array2<double> S(A.extent(1), A.extent(2));
    couple_factors(job, f, rows, q, S);
    for (Array2<double>::Index k = 0; k < A.size(); ++k)
      A.storage()[static_cast<std::size_t>(k)] =
          (1.0 - w) * A.storage()[static_cast<std::size_t>(k)] +
          w * S.storage()[static_cast<std::size_t>(k)];
  }
  const double loading = 1.0 + E(163);
  for (double& v : A.storage()) v *= loading;
}
