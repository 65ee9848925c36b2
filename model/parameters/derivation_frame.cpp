#include "parameters/derivation_frame.h"

#include <algorithm>

#include "core/nint.h"

namespace {

int nongraduate_category_count(const OptionRecord& eo) {
  if (eo(10) < 0.5) return 1;
  return nint(eo(11) + eo(12) + eo(13) + eo(14));
}

}  // namespace

DerivationFrame derive_derivation_frame(const Job& job, const DemographicTableBounds& b,
                                        int financial_series_count) {
  const JobOptions& o = job.options;
  const OptionRecord& mo = o.ModelOptions;
  const OptionRecord& sf = o.SimulationFrameOptions;
  DerivationFrame f;
  f.model_first_age = nint(mo(6));

  // The youngest age of the tables that the partnership and birth steps read:
  // marriage by presence of children when children are modelled, else the
  // marriage base rates; with the birth tables of couples and singles.
  const int m = mo(19) > 0.5 ? std::min({b.first_row(20), b.first_row(21), b.first_row(27),
                                         b.first_row(28)})
                             : std::min(b.first_row(17), b.first_row(24));
  f.first_table_age = std::min({m, b.first_row(33), b.first_row(38)});

  int birth_last_age = b.last_row(33), birth_last_year = b.last_column(33);
  for (int t = 34; t <= 42; ++t) {
    birth_last_age = std::max(birth_last_age, b.last_row(t));
    birth_last_year = std::max(birth_last_year, b.last_column(t));
  }
  f.half_age_span = (birth_last_age - f.first_table_age) / 2;  // truncated toward zero
  f.stored_first_cohort_year = std::min(b.first_column(33), b.first_column(38)) - f.half_age_span;
  f.stored_last_cohort_year = birth_last_year - f.half_age_span;

  if (mo(31) > 0.5) {
    // A fertility-preparation job: ages and years from the birth tables alone.
    f.last_table_age = birth_last_age;
    f.first_table_year = f.stored_first_cohort_year;
    f.last_series_year =
        f.last_table_age + birth_last_year - f.half_age_span - f.first_table_age;
    f.first_cohort_entry_year = f.first_table_year;
    f.last_cohort_entry_year = f.stored_last_cohort_year;
  } else {
    // The years in which the first and the last simulated cohort reach the
    // lowest table age, and the year the last cohort reaches the last age.
    const int lowest_birth_year = nint(sf(11)), highest_birth_year = nint(sf(10));
    f.last_table_age = nint(mo(7));
    f.first_table_year = lowest_birth_year + f.first_table_age;
    f.last_series_year = highest_birth_year + nint(mo(7));
    f.first_cohort_entry_year = f.first_table_age + lowest_birth_year;
    f.last_cohort_entry_year = f.first_table_age + highest_birth_year;
  }
  f.first_series_year = f.first_table_year + f.model_first_age - f.first_table_age;
  f.nongraduate_category_count = nongraduate_category_count(o.EducationOptions);
  f.demographic_test_units = nint(o.DemographicOptions(4));
  f.child_age_slots = nint(o.DemographicOptions(6) + 1);

  const JobSettings& s = job.settings;
  DerivedParameterCounts& n = f.counts;
  n.age_count = s.age_count;
  n.birth_cohort_count = s.birth_cohort_count;
  n.health_state_count = s.health_state_count;
  n.child_group_count = s.child_group_count;
  n.table_age_count = f.last_table_age - f.first_table_age + 1;
  n.table_year_count = f.last_series_year - f.first_table_year + 1;
  n.series_year_count = f.last_series_year - f.first_series_year + 1;
  n.cohort_year_count = f.last_cohort_entry_year - f.first_cohort_entry_year + 1;
  n.nongraduate_category_count = f.nongraduate_category_count;
  n.financial_series_count = financial_series_count;
  return f;
}
