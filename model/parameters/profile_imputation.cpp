/*
 * Extends age profiles over the whole working lifetime when a table covers only part of it. The
 * frame is built first, a table's ages are clipped to it, and a fill then works outward in place
 * from the edge rows, which must already hold their values. The fills share an ImputationStatus
 * that the report reads last.
 */
#include "parameters/profile_imputation.h"

#include <algorithm>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "core/warning_catalogue.h"

// The last age may equal either bound: with model ages 20 to 65, 65 passes and 70 stops the job.
// The series years are not checked; L below F makes year_count() zero.
ProfileFrame working_lifetime_frame(const OptionRecord& ModelOptions, int first_series_year,
                                    int last_series_year) {
  ProfileFrame frame;
  frame.A0 = nint(ModelOptions(6));
  frame.A1 = nint(ModelOptions(5));
  frame.F = first_series_year;
  frame.L = last_series_year;
  const int last_model_age = nint(ModelOptions(7));
  if (frame.A1 > last_model_age || frame.A1 < frame.A0)
    fatal_stop(
        {format("last age of the working lifetime (element 5 of ModelOptions, %d) lies outside "
                "the ages of the model (elements 6 and 7, %d to %d)",
                frame.A1, frame.A0, last_model_age),
         "please revise model parameters and restart"});
  return frame;
}

CoveredAges covered_ages(const ProfileFrame& frame, int first_age, int last_age,
                         const std::string& table_name) {
  // On a lifetime of 20 to 26, a table for 16 to 24 gives 20 to 24, while one for 30 to 40 gives
  // 30 to 26 and stops.
  const CoveredAges covered{std::max(frame.A0, first_age), std::min(frame.A1, last_age)};
  if (covered.start > covered.end)
    fatal_stop({format("%s covers ages %d to %d, none of the working lifetime %d to %d",
                       table_name.c_str(), first_age, last_age, frame.A0, frame.A1),
                "please revise model parameters and restart"});
  return covered;
}

// The closure holds a reference, so the profile must outlive it.
RowCopy age_year_rows(Array2<double>& profile) {
  return [&profile](int to, int from) {
    for (long long j = 1; j <= profile.extent(2); ++j) profile(to, j) = profile(from, j);
  };
}
RowCopy age_rows(Vec1<double>& companion) {
  return [&companion](int to, int from) { companion(to) = companion(from); };
}
RowCopy age_year_rows(Array3<double>& profile, int slice) {
  return [&profile, slice](int to, int from) {
    for (long long j = 1; j <= profile.extent(2); ++j)
      profile(to, j, slice) = profile(from, j, slice);
  };
}
RowCopy age_rows(Array2<double>& companion, int slice) {
  return [&companion, slice](int to, int from) { companion(to, slice) = companion(from, slice); };
}

void level_fill(const ProfileFrame& frame, CoveredAges covered, int kind, ImputationStatus& status,
                std::initializer_list<RowCopy> rows) {
  if (covered.start > frame.A0) {
    status(kind) = 1;
    // Every copy reads the covered edge row: with 22 to 25 covered in 20 to 26, rows 2 and 1
    // repeat row 3.
    for (int age = covered.start - 1; age >= frame.A0; --age)
      for (const RowCopy& copy : rows) copy(frame.row(age), frame.row(covered.start));
  }
  if (covered.end < frame.A1) {
    status(kind) = 2;
    for (int age = covered.end + 1; age <= frame.A1; ++age)
      for (const RowCopy& copy : rows) copy(frame.row(age), frame.row(covered.end));
  }
}

void cohort_drift_fill(const ProfileFrame& frame, CoveredAges covered, double drift_start,
                       double drift_end, int kind, ImputationStatus& status,
                       Array2<double>& profile) {
  const int years = frame.year_count();
  if (covered.start > frame.A0) {
    status(kind) = 1;
    // Runs downward because each age reads the row above it, so the drift adds up by one step per
    // age.
    for (int age = covered.start - 1; age >= frame.A0; --age) {
      const int i = frame.row(age);
      for (int j = 1; j < years; ++j) profile(i, j) = profile(i + 1, j + 1) - drift_start;
      // The last year has no later column to read, so it repeats the next age without drift. The
      // guard avoids column 0 when there are no years.
      if (years > 0) profile(i, years) = profile(i + 1, years);
    }
  }
  if (covered.end < frame.A1) {
    status(kind) = 2;
    for (int age = covered.end + 1; age <= frame.A1; ++age) {
      const int i = frame.row(age);
      for (int j = 2; j <= years; ++j) profile(i, j) = profile(i - 1, j - 1) + drift_end;
      if (years > 0) profile(i, 1) = profile(i - 1, 1);
    }
  }
}

void report_imputation_warnings(const ImputationStatus& status, Console& console,
                                WarningLog& warnings) {
  for (int kind = 1; kind <= static_cast<int>(status.flags.size()); ++kind) {
    if (status(kind) != 1 && status(kind) != 2) continue;
    // Kind 6 filled at the start gives 172, kind 1 at the end gives 163.
    const int code = 160 + 2 * kind + (status(kind) == 2 ? 1 : 0);
    for (const std::string_view text : warning_catalogue_lines(code)) console.line(text);
    warnings.append_warning(code);
  }
}
