#pragma once
// The working lifetime on which the age profiles are built, the ages a
// workbook table covers within it, and the two rules that complete the ages it
// does not cover: the level fill (an uncovered age repeats the nearest covered
// age) and the cohort-drift fill (an uncovered age continues the cohort of the
// nearest covered age along the diagonal of age and calendar year). Each fill
// records which side it completed; the report turns the records into the
// two-line warnings and their warning codes.

#include <array>
#include <functional>
#include <initializer_list>
#include <string>

#include "core/arrays.h"
#include "core/console.h"
#include "core/option_record.h"
#include "core/warning_log.h"

// Ages A0 (first age of the model) to A1 (last age of the working lifetime)
// and series years F to L; profile row i is age A0 + i - 1, column j year F + j - 1.
struct ProfileFrame {
  int A0 = 0, A1 = 0, F = 0, L = 0;
  int row(int age) const { return age - A0 + 1; }
  int column(int year) const { return year - F + 1; }
  int year_count() const { return L >= F ? L - F + 1 : 0; }
};

// Refuses a working lifetime that ends after the model's last age or before
// its first, whose rows the profiles would not have.
ProfileFrame working_lifetime_frame(const OptionRecord& ModelOptions, int first_series_year,
                                    int last_series_year);

// One flag per profile kind: 0 nothing filled, 1 ages at the start of the
// working lifetime filled, 2 ages at its end (the last fill of a kind wins).
struct ImputationStatus {
  std::array<int, 13> flags{};
  int& operator()(int kind) { return flags.at(kind - 1); }
  int operator()(int kind) const { return flags.at(kind - 1); }
};

enum ImputationKind : int {
  kFinancialUnemploymentRates = 1,
  kFinancialWageFactors = 2,
  kFinancialTaxResiduals = 3,
  kSelfEmploymentWageFactors = 4,
  kSelfEmploymentSingleWages = 5,
  kSelfEmploymentCoupleWages = 6,
  kEmployeeWages = 7,
  kPublicEmployeeWages = 8,
  kPublicEmployeeWageFactors = 9,
  kNonGraduateUnemploymentRates = 10,
  kNonGraduateWages = 11,
  kHealthUnemploymentRates = 12,
  kHealthWages = 13,
};

// Ages start..end that a table with rows first_age..last_age covers within
// the working lifetime. A table with no age inside it stops the job: the fills
// would have no covered row to copy.
struct CoveredAges {
  int start = 0, end = 0;
};
CoveredAges covered_ages(const ProfileFrame& frame, int first_age, int last_age,
                         const std::string& table_name);

// Copies profile row `from` into row `to` (rows as profile row indices).
using RowCopy = std::function<void(int to, int from)>;
RowCopy age_year_rows(Array2<double>& profile);
RowCopy age_rows(Vec1<double>& companion);
RowCopy age_year_rows(Array3<double>& profile, int slice);  // profile(age, year, slice)
RowCopy age_rows(Array2<double>& companion, int slice);     // companion(age, slice)

// Level fill: ages below start repeat row start, ages above end repeat row end.
void level_fill(const ProfileFrame& frame, CoveredAges covered, int kind, ImputationStatus& status,
                std::initializer_list<RowCopy> rows);

// Cohort-drift fill of an age-by-year profile; drift_start and drift_end are
// the table's drift values at ages start and end.
void cohort_drift_fill(const ProfileFrame& frame, CoveredAges covered, double drift_start,
                       double drift_end, int kind, ImputationStatus& status,
                       Array2<double>& profile);

// Writes the two lines of every recorded kind in kind order and logs its code
// (160 + 2k for a start fill, 161 + 2k for an end fill).
void report_imputation_warnings(const ImputationStatus& status, Console& console,
                                WarningLog& warnings);
