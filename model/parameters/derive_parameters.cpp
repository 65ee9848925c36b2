/*
 * Runs the whole derivation in a fixed order: frame, allocation, base and demographic tables, year
 * series and profiles, fertility probabilities, then annuity factors and decision profiles. The
 * frame comes first because its counts shape the arrays that the later steps fill. Results stay in
 * job.derived, while the work arrays and imputation flags live in a local context and go with it.
 */
#include "parameters/derive_parameters.h"

#include <cmath>

#include "parameters/annuity_factors.h"
#include "parameters/birth_composition_tables.h"
#include "parameters/decision_profiles.h"
#include "parameters/derivation_phases.h"
#include "parameters/partnership_blends.h"
#include "parameters/year_indexed_tables.h"

void allocate_derivation_work(const DerivationFrame& f, DerivationWork& w) {
  const int TA = f.table_age_count(), TY = f.table_year_count();
  w.YearIndexedDemographicTables.resize(TA, TY, 42);
  w.SecondGroupShare.resize(TA, TY);
  w.SecondGroupShareLeadColumns.resize(TA, 2);
  w.BlendedMortalityLeadColumns.resize(TA, 2);
  // Two limit cohorts before the cohorts of the birth tables' years.
  const int stored_cohorts = f.stored_last_cohort_year - f.stored_first_cohort_year + 3;
  // Birth-table cohorts 1993 to 1997 give 1997 - 1993 + 3 = 7 cohorts per block, five plus the two
  // limit cohorts.
  for (auto& block : w.FertilityCacheBlocks)
    block.resize(f.counts.child_group_count, stored_cohorts, 5, 5);
}

void derive_parameters(Job& job, const DerivationInputs& inputs) {
  const OptionRecord& mo = job.options.ModelOptions;
  // The fertility computation and the demographic test draw from the run's
  // generator, on a fresh stream at every load.
  job.run.uniform_generator.reseed();

  DerivationContext context{job, inputs,
                            derive_derivation_frame(job, inputs.demographic.bounds,
                                                    inputs.financial_series_count),
                            {}, {}};  // the imputation flags start at 0
  const DerivationFrame& f = context.frame;
  DerivedParameters& d = job.derived;
  d.first_table_year = f.first_table_year;
  d.first_series_year = f.first_series_year;
  d.last_series_year = f.last_series_year;
  // Holds the first table age itself while the tables are built and is overwritten after the
  // profiles. With a first table age of 16 and a first model age of 20 it goes from 16 to 4, so a
  // step that reads it and is moved across that point would find other rows.
  d.table_age_offset = f.first_table_age;

  allocate_derived_parameters(d, f.counts);
  allocate_derivation_work(f, context.work);

  fill_base_tables(job, f, inputs.base, d);
  if (mo(62) > 0.5) {
    derive_education_tables(context);
  }
  build_year_indexed_tables(job, f, inputs.demographic, context.work, d);
  copy_birth_and_composition_tables(f, inputs.demographic, context.work, d);
  blend_partnership_tables(f, inputs.demographic, context.work, d);
  if (derives_year_series(job.options)) {
    derive_year_series(context);
    derive_profiles(context);
  }
  report_profile_imputations(context);

  // From here on a table row is found from the model age.
  d.table_age_offset = f.model_first_age - f.first_table_age;
  job.settings.first_table_age = d.table_age_offset;
  derive_fertility_probabilities(context);

  copy_partner_death_probabilities(f, d);
  derive_annuity_factors(job, f, d);
  if (mo(31) < 0.5) derive_decision_profiles(job, f, d);

  // On for values strictly between 0.5 and 1.5. The call ends the program, so the release below is
  // reached only with the test off.
  if (std::fabs(job.options.AnalysisOptions(48) - 1.0) < 0.5) run_demographic_test(context);

  release_derivation_lifetime_arrays(d);
}

bool derives_year_series(const JobOptions& options) { return options.ModelOptions(31) < 0.5; }
