/*
 * Connects the driver to the routines that do the numerical work: a phase takes its inputs from
 * the shared DerivationContext, wraps them in the argument types of its routine and has the
 * results written to job.derived. The driver must have set the series years and sized the arrays
 * before. Imputation flags pass through the context from the profile phase to the report, and the
 * fertility phase and the demographic test share one household step.
 */
#include "parameters/derivation_phases.h"

#include <algorithm>


#include "core/nint.h"
#include "parameters/demographic_test.h"
#include "parameters/education_transitions.h"
#include "parameters/fertility_phase.h"
#include "parameters/hh_demog_annual.h"
#include "parameters/financial_year_series.h"
#include "parameters/working_lifetime_profiles.h"

namespace {

// Holds addresses and not copies, so the block and its bounds must outlive the view. The lower
// bounds come from the block itself, while the four bounds arrays belong to the whole workbook;
// table_offset relates the table numbers of the two.
AgeYearBlockView block_view(const char* workbook, const WorkbookTableBlock& block,
                            const TableBounds& bounds, int table_offset) {
  return {workbook,           &block.values,     block.row_lo,       block.column_lo,
          &bounds.first_row,  &bounds.last_row,  &bounds.first_column, &bounds.last_column,
          table_offset};
}

// The one-year step of the fertility computation and the demographic test:
// subgroup 0, no marriage restriction, both adults in health state 1, the
// partner may die.
HouseholdYearStep household_year_step(const Job& job) {
  // The job is captured by reference, so it must outlive the returned step, and a call sees the
  // derived tables as they are at that moment. Results go to the caller's scratch, so parallel
  // callers each need one of their own.
  return [&job](int age, int year, int table_mode, double adults, double draw,
                HouseholdYearScratch& s) {
    HH_DEMOG_ANNUAL(job, age, year, 0, 0, 1, 1, adults, s.next_adults, s.children,
                    s.next_children, s.birth, s.departed_children, draw, table_mode, -1,
                    s.child_leaves);
  };
}

}  // namespace

void derive_education_tables(DerivationContext& context) {
  DerivedParameters& d = context.job.derived;
  const OptionRecord& eo = context.job.options.EducationOptions;
  derive_education_transitions(context.inputs.tables.non_graduate.N1, eo,
                               d.EducationTransitionProbabilities, d.EducationStateFactors);
  // Reads the probabilities filled just above, so it has to come second.
  check_education_transitions(d.EducationTransitionProbabilities, eo);
}

void derive_year_series(DerivationContext& context) {
  const FinancialWorkbookTables& t = context.inputs.tables.financial;
  DerivedParameters& d = context.job.derived;
  const FinancialYearTables tables{&t.FA, t.FA_first_year, &t.bounds.first_column,
                                   &t.bounds.last_column, &t.FB, &t.FC};
  // Saved first because the derivation is handed ExpectationOptions and can replace element 1; the
  // report needs the rate from before and after.
  const double own_rate = context.job.options.ExpectationOptions(1);
  derive_financial_year_series(tables, d.first_series_year, d.last_series_year,
                               context.job.settings.fresh_population_flag,
                               context.job.options.ExpectationOptions,
                               context.job.options.EconomyOptions,
                               {&d.MacroYearSeries.tables, &d.YearWageFactors.tables,
                                &d.CommittedExpenditureBandFactors});
  report_interest_rate_replacement(context.job.console(), own_rate,
                                   context.job.options.ExpectationOptions(1));
}

void derive_profiles(DerivationContext& context) {
  const WorkbookTables& t = context.inputs.tables;
  Job& job = context.job;
  DerivedParameters& d = job.derived;
  const WorkingLifetimeInputs inputs{
      block_view("FINANCIAL PARAMETERS.xls", t.financial.FY, t.financial.bounds, 11),
      block_view("SELF EMPLOYMENT PARAMETERS.xls", t.self_employment.block,
                 t.self_employment.bounds, 0),
      block_view("EMPLOYEE WAGE PARAMETERS.xls", t.employee.block, t.employee.bounds, 0),
      {block_view("PUBLIC EMPLOYEE PARAMETERS.xls", t.public_employee.block,
                  t.public_employee.bounds, 0),
       block_view("NONGRADUATE PARAMETERS.xls", t.non_graduate.N3, t.non_graduate.bounds, 2),
       {"NONGRADUATE PARAMETERS.xls table 2", &t.non_graduate.N2, t.non_graduate.A2},
       block_view("HEALTH PARAMETERS.xls", t.health.H4, t.health.bounds, 3),
       {"HEALTH PARAMETERS.xls table 3", &t.health.H3, t.health.A3},
       d.counts.health_state_count}};
  const ProfileFrame frame =
      working_lifetime_frame(job.options.ModelOptions, d.first_series_year, d.last_series_year);
  // The output addresses are matched by position, so a change in the order of the receiving fields
  // needs the same change here.
  derive_working_lifetime_profiles(
      inputs, frame, job.options, context.imputation,
      {&d.LabourMarketRateProfiles, &d.WageFactorProfiles.tables, &d.TaxResidualProfiles.tables,
       &d.FinancialAgeYearProfiles.tables, &d.FinancialAgeYearBounds,
       &d.SelfEmploymentAgeSexParameters, &d.SelfEmployedWageProfiles.tables,
       &d.EmployeeWageProfiles.tables, &d.PublicEmployeeWageProfiles.tables,
       &d.NonGraduateWageProfile, &d.HealthWageProfile});
}

void report_profile_imputations(DerivationContext& context) {
  // The driver calls this also when the profiles were not derived; the flags are then still at
  // their starting 0.
  report_imputation_warnings(context.imputation, context.job.console(), context.job.warnings);
}

void derive_fertility_probabilities(DerivationContext& context) {
  Job& job = context.job;
  DerivedParameters& d = job.derived;
  const DerivationFrame& f = context.frame;
  const DemographicTableBounds& b = context.inputs.demographic.bounds;
  int last_birth_table_age = b.last_row(33);
  // Finds the latest last age among tables 33 to 42: if one ends at 45 and the others at 30, the
  // result is 45. f.last_table_age cannot stand in for it, as outside fertility-preparation jobs
  // that age comes from the model options.
  for (int t = 34; t <= 42; ++t) last_birth_table_age = std::max(last_birth_table_age, b.last_row(t));
  // Nine integers matched by position; a swapped pair would still compile.
  const FertilityPhaseFrame frame{f.first_table_age,         last_birth_table_age,
                                  f.first_table_year,        f.first_cohort_entry_year,
                                  f.last_cohort_entry_year,  f.stored_first_cohort_year,
                                  f.stored_last_cohort_year, f.demographic_test_units,
                                  f.child_age_slots};
  run_fertility_phase(job.options, job.console(), job.settings.base_files_directory, frame,
                      {d.PartnershipRateTables(8), d.PartnershipRateTables(1), d.pmort_all2,
                       d.CompositionRateTables(1), d.FertilityProbabilities(1),
                       d.FertilityProbabilities(2), context.work.FertilityCacheBlocks(1),
                       context.work.FertilityCacheBlocks(2)},
                      household_year_step(job), member_stream_seed(job.run.uniform_generator));
}

void run_demographic_test(DerivationContext& context) {
  Job& job = context.job;
  const DerivationFrame& f = context.frame;
  // The last age is taken from element 7 and not from f.last_table_age, which in a
  // fertility-preparation job is the last age of the birth tables.
  const DemographicTestSetup setup{f.demographic_test_units,
                                   f.first_table_age,
                                   nint(job.options.ModelOptions(7)),
                                   f.first_cohort_entry_year,
                                   f.last_cohort_entry_year,
                                   f.child_age_slots,
                                   member_stream_seed(job.run.uniform_generator)};
  // The folder is settled while the arguments are evaluated, so a job name that cannot name a
  // folder stops the program before the simulation starts. The call does not return.
  run_demographic_test_tables(setup, household_year_step(job),
                              demographic_test_directory(job.run, job.settings.job_name));
}
