#pragma once
// The option switches that decide which state dimensions the grid has, each
// tested by its predicate of numerics/state_switches.h. The grid's
// construction, its queries, the state layout and cell state of the
// expectations and the grid lookups all read the same predicates, so a switch
// value between two thresholds can never give the grid one dimension set and
// a reader another.
// A money axis whose log switch is on holds ln(x + shift).

#include "core/job.h"

struct LogAxis {
  bool on = false;
  double shift = 0.0;
};

struct GridSwitches {
  explicit GridSwitches(const Job& job);

  // Switches tested above 0.1: ModelOptions 11, 18, 19 (with 18), 26, 33,
  // 64 and EmploymentOptions 3 and 4.
  bool occupational_pension_modelled;  // ModelOptions 11
  bool personal_pension_modelled;      // ModelOptions 26
  bool adults_modelled;                // ModelOptions 18
  bool children_modelled;              // ModelOptions 19
  bool training_modelled;              // ModelOptions 64
  bool risky_investment;               // ModelOptions 33
  bool wage_offer;                     // EmploymentOptions 3
  bool spouse_wage_offer;              // EmploymentOptions 3 and 4

  // Switches tested above 0.5 (or, for the wage equation, at 0.5 and above).
  bool isa_modelled;                // ModelOptions 47
  bool health_modelled;             // ModelOptions 45
  bool education_modelled;          // ModelOptions 62
  bool estimated_wage_equation;     // WageEquationParameters 1 >= 0.5
  bool first_wage_effect;           // ... and WageEquationParameters 4
  bool second_wage_effect;          // ... and WageEquationParameters 2
  bool wage_profile_from_table;     // WageEquationParameters 24 >= 0.5
  bool annuity;                     // PensionOptions 156 > 0.5
  bool no_annuity;                  // PensionOptions 156 < 0.5
  bool fixed_term_annuity;          // PensionOptions 157 >= 0.5
  bool cp1_pension;                 // PensionOptions 21
  bool pension_participation;       // PensionOptions 20
  bool contribution_rate;           // PensionOptions 14
  bool self_employment_value;       // SelfEmploymentOptions 1 x 3
  bool self_employment;             // SelfEmploymentOptions 1
  bool public_sector;               // EmploymentOptions 7
  bool wage_discontinuity;          // EmploymentOptions 8
  bool penalty_apart_from_take_up;  // EmploymentOptions 12 < 0.5
  bool penalty_with_take_up;        // EmploymentOptions 12 > 0.5
  bool child_disability;            // HealthOptions 6
  bool carer;                       // HealthOptions 5
  bool dlastate;                    // HealthOptions 4
  bool health_at_young_ages;        // HealthOptions 3
  bool student;                     // EducationOptions 6
  bool pension_take_up_decision;    // PolicyParameters 44
  bool pension_take_up_state;       // PolicyParameters 44, EmploymentOptions 12 < 0.5
  bool several_cohorts;             // SimulationFrameOptions 12 > 1.5

  // GridOptions pairs (switch, shift), switch above 0.1.
  LogAxis wage_log, wealth_log, isa_log, self_employment_value_log, personal_pension_log,
      occupational_pension_log, employment_option_value_log;
};
