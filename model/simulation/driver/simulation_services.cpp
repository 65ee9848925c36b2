/*
 * Binds each step that the simulation driver calls to the routine that carries it out. Nothing
 * runs while the table is built; it is returned by value, so a caller can replace an entry without
 * touching another caller's table.
 */
#include "simulation/driver/simulation_services.h"

#include "decisions/grid/axes_su.h"
#include "events/age_path.h"
#include "events/carers.h"
#include "events/household_composition.h"
#include "events/international_migration.h"
#include "events/labour_status.h"
#include "events/reference_period_values.h"
#include "events/spouse_links.h"
#include "events/step_records.h"
#include "population/cross_section_births.h"
#include "population/cross_sectional_initialisation.h"
#include "population/immigration_project.h"
#include "population/initial_labour_status.h"
#include "population/person_histories.h"
#include "population/saved_population_writer.h"
#include "population/simpop_adj.h"
#include "population/starting_population.h"
#include "simulation/driver/period_family_steps.h"
#include "simulation/reduced_forms/reduced_form_decisions.h"
#include "simulation/unit_step/unit_decisions.h"

// A member added to the struct needs an assignment here as well: a `std::function` left empty
// throws `std::bad_function_call` when it is called.
SimulationServices simulation_services_of_job() {
  SimulationServices s;
  s.fill_missing_year_series = fill_missing_year_series_loglinear;
  s.complete_person_histories = [](Job& job) { complete_person_histories(job); };
  // Has the same type as `births_and_couples` and `immigration`, so the compiler would accept a
  // swap, yet the third argument here is the period-by-period flag and not a period.
  s.cross_sectional_initialisation = DEMOG_PREALLOCATE;
  s.update_bu_records_for_period = update_bu_records_for_period;
  s.initialise_carers = initialise_carers;
  s.initialise_labour_status = initialise_labour_status;

  // The pension values of the reference period, which a backward pass leaves
  // in the units of its own years.
  s.update_period_income_components = update_reference_pension_values;
  s.harmonise_couple_attributes = harmonise_couple_attributes;
  s.rebuild_state_grid = AXES_SU;

  s.births_and_couples = generate_cross_section_births_and_couples;
  s.preallocate_spouse_records = preallocate_spouse_records;
  s.household_composition = update_household_composition_and_eqscales;
  s.reset_child_records = reset_child_records;
  s.carer_status = simulate_carer_status;
  s.labour_status = evaluate_labour_status;

  // The order within one age matters: `prepare_unit_decisions` works on the rules that
  // `age_decision_rules` has just set up, and the bounds returned by `state_bounds` are an
  // argument of `reduced_form_decisions`.
  s.start_decision_rule_pass = start_decision_rule_pass;
  s.age_decision_rules = set_up_age_decision_rules;
  s.state_bounds = state_bounds_record;
  s.prepare_unit_decisions = prepare_unit_decisions;
  s.reduced_form_decisions = evaluate_reduced_form_decisions;
  s.block_loop = simulate_population_block_omp;

  // Deaths and migration share one signature, including the optional flags array, so only the
  // member name tells them apart.
  s.deaths = apply_deaths_clear_later_records;
  s.international_migration = simulate_international_migration;
  s.immigration = IMMIGRATION_PROJECT;

  // The uprating inputs are fetched when the step is called, not when the table is built, so they
  // come from the job as it stands at that moment. The lambda captures nothing and fixes the last
  // argument at -1.
  s.uprate_to_output_prices = [](Job& job, int source_year, int target_year) {
    const UpratingInputs inputs = job_starting_population_services(job).uprating;
    SIMPOP_ADJ(job, inputs, source_year, target_year, -1);
  };
  s.save_population = save_population_after_simulation;
  s.release_decision_rules = release_decision_rules;
  return s;
}
