#pragma once
// The routines of other subsystems that the population simulation calls, in
// the order its driver first calls them, taken as callables. The job's own
// are those of simulation_services_of_job(); tests put recording stand-ins
// in place of the ones they watch.

#include <cstdint>
#include <functional>

#include "core/arrays.h"
#include "core/job.h"
#include "population/cross_section_status.h"
#include "simulation/unit_step/decision_rules.h"
#include "simulation/simulation_work.h"
#include "simulation/unit_step/unit_period_step.h"

struct SimulationServices {
  using JobStep = std::function<void(Job&)>;
  using PeriodStep = std::function<void(Job&, std::int32_t period)>;
  using FlagStep = std::function<void(Job&, std::int32_t flag, int records_complete_year)>;
  // Steps that add rows: the rows in use come back in `row_count`.
  using RowStep = std::function<void(Job&, CrossSectionWork&, std::int32_t, std::int32_t& row_count)>;
  using FlagsStep = std::function<void(Job&, std::int32_t period, Array2<std::int32_t>* flags)>;

  // Before the passes.
  JobStep fill_missing_year_series;
  JobStep complete_person_histories;
  RowStep cross_sectional_initialisation;  // the period argument is the period-by-period flag
  FlagStep update_bu_records_for_period;
  FlagStep initialise_carers;
  std::function<void(Job&, std::int32_t flag)> initialise_labour_status;

  // Start of a forward pass that follows a backward pass.
  JobStep update_period_income_components;
  JobStep harmonise_couple_attributes;
  // Before a repetition of the passes for a comparison job.
  JobStep rebuild_state_grid;

  // Family steps of one period of a period-by-period forward pass.
  RowStep births_and_couples;
  PeriodStep preallocate_spouse_records;
  std::function<void(Job&, std::int32_t period, std::int32_t rows)> household_composition;
  FlagStep reset_child_records;
  PeriodStep carer_status;
  PeriodStep labour_status;

  // One simulated age.
  std::function<void(Job&, SimulationWork&, int direction)> start_decision_rule_pass;
  std::function<void(Job&, SimulationWork&, const DecisionRulePassState&)> age_decision_rules;
  std::function<AgeStateBounds(const Job&, int age_index)> state_bounds;
  // The decisions' per-thread scratch for the rules of the age just set up.
  std::function<void(const Job&, SimulationWork&)> prepare_unit_decisions;
  std::function<void(Job&, SimulationWork&, std::int32_t first_period, std::int32_t last_period,
                     UnitPeriodRecord&, UnitPeriodFactors&, const AgeStateBounds&)>
      reduced_form_decisions;
  std::function<void(Job&, SimulationWork&, const BlockLoopArguments&, int& trial_counter)>
      block_loop;

  // After the unit steps of a period or a pass.
  FlagsStep deaths;
  FlagsStep international_migration;
  RowStep immigration;

  // End of the simulation.
  std::function<void(Job&, int source_year, int target_year)> uprate_to_output_prices;
  JobStep save_population;
  std::function<void(Job&, SimulationWork&)> release_decision_rules;
};

// The job's own routines: the family events, the starting population's
// cross-section steps, the state grid, the decision rules, the unit steps,
// the uprating and the saved-population writer.
SimulationServices simulation_services_of_job();
