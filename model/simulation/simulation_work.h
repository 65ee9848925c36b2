#pragma once
// The records one simulation hands from its driver to the steps of a benefit
// unit: the unit's period record (16 integers) and factors (13 reals), the
// state bounds of the simulated age, the decision rules of that age, and the
// driver's work data. The driver allocates the work data at the start of a
// simulation and releases it at the end; inside the parallel block loop each
// unit step writes the per-row arrays only at its own unit's rows, and reads
// everything else.

#include <array>
#include <cstdint>
#include <vector>

#include "core/arrays.h"
#include "decisions/budget/tax_wrapper.h"
#include "decisions/solution/grid_solution.h"
#include "events/step_records.h"
#include "numerics/grid_axis_record.h"
#include "population/cross_section_status.h"
#include "simulation/unit_decision_work.h"

// The consumption of a unit's forward step: what its decisions gave and
// what it kept, within its resources (weekly, in the model's prices).
struct ConsumptionStep {
  double decided = 0.0;
  double kept = 0.0;
  bool stepped = false;
};

// One benefit unit in one simulated period, 1-based:
//  1 direction (+1 forward, -1 backward); 2 alternative flag (backward
//  retirement-window turn); 3 age; 4, 5 the two policy switch flags of the
//  age; 6 calendar year; 7 year - ModelOptions 12; 8 year - PolicyParameters 9;
//  9 year - SimulationFrameOptions 3; 10 pensionable age of timetable 1 and
//  11 the rule that gave it; 12-15 pensionable ages of timetables 2 to 5;
//  16 the second timetable's age or EmploymentOptions 9.
struct UnitPeriodRecord {
  std::array<std::int32_t, 16> values{};
  std::int32_t& operator()(int k) {
    MODEL_BOUNDS_ASSERT(k >= 1 && k <= 16);
    return values[static_cast<std::size_t>(k - 1)];
  }
  std::int32_t operator()(int k) const {
    MODEL_BOUNDS_ASSERT(k >= 1 && k <= 16);
    return values[static_cast<std::size_t>(k - 1)];
  }
};

// 1 pension fund, 2 savings account and 3 business return factors; 4, 5 the
// split of the years since the base year; 6 compound uprating factor; 7, 8
// retirement ramp values of the backward branch; 9-12 left to the callees;
// 13 pensionable age of the unit's cohort. The event routines know it as
// their unit step record.
using UnitPeriodFactors = UnitStepRecord;

// Lower and upper bounds of the 11 state dimensions at the simulated age, then
// at the next age (blocks kLowerNow, kUpperNow, kLowerNext, kUpperNext); -999
// where a dimension is not in use.
using AgeStateBounds = StateBoundsRecord;

// The solved decision rules of the simulated age: the vectors of the grid
// solution (value, consumption, employment, risky share, contribution rate,
// saving contribution, training, take-up) cut to the points of the age, each
// present only when it exists at the age, with the grid description the
// interpolation needs.
struct ActiveSliceSolution {
  // Which of vectors 1-9 the current age has, and their values when a slice
  // of that one age was read into them.
  GridSolution vectors;
  // Otherwise the age's section of each vector, viewed where the rules are
  // held (the solution in memory or the copy of a multi-age slice), which
  // outlive the age; null where the values are those of `vectors`.
  std::array<const double*, kSolutionVectorCount> sections{};
  std::int64_t active_grid_points = 0;        // points of the current age
  int active_dimension_count = 0;             // dimensions with points at the age
  std::vector<GridAxisRecord> current_axis_records;  // one per active dimension

  const double* values(SolutionVector v) const {
    const double* section = sections[static_cast<std::size_t>(vector_number(v) - 1)];
    return section ? section : vectors.vector(v).data();
  }
  std::int64_t value_count(SolutionVector v) const {
    return sections[static_cast<std::size_t>(vector_number(v) - 1)] ? active_grid_points
                                                                    : vectors.vector(v).size();
  }
};

// The slice of solved decision rules the simulation holds while the age loop
// moves through it.
struct DecisionRuleSlices {
  int held_slice = 0;       // index of the slice held, 0 before the first
  GridSolution copy;        // the whole held slice, when it has more than one age
  std::array<std::int64_t, 5> section_offsets{};  // into the slice vectors
};

// The reduced-form decisions of a unit (one entry per row), filled by the
// driver's thread between the block loops when decisions are precomputed.
struct ReducedFormWork {
  std::array<Vec1<double>, 4> precomputed_wage_results;
  Vec1<double> consumption_ratio;
  bool allocated() const { return consumption_ratio.size() > 0; }
};

struct SimulationWork {
  // Row x year column: 1 in a row's first present year from the reference
  // period, 2 later; cleared by the forward step once a unit is projected.
  Array2<std::int32_t> forward_projection_flags;
  Vec1<std::int32_t> inheritance_trial_flags;  // row: 1 in trial, 2 inheritance below bound
  Vec1<double> unit_contribution_rate;         // row
  Vec1<std::int32_t> child_group_age_offsets;  // child group: age - reference age, or 99
  ReducedFormWork reduced_form;                // only when decisions are precomputed
  Vec1<std::int32_t> pending_transfer_marks;   // row; only when `cons_ind` is held
  Array2<std::int32_t> transfer_marks_by_period;  // row x column; with `cons_ind`, single sweep
  Vec1<std::int32_t> grown_child_row;          // row: hand-over of a grown child's history
  Vec1<double> inheritance_age_profile;        // age index; only with EconomyOptions 51
  // Row x year column, written by the forward step of the unit whose
  // reference adult the row is (not stepped where no forward step ran).
  // Read once the passes end, for the count of lowered consumption.
  Array2<ConsumptionStep> consumption_steps;

  ActiveSliceSolution decisions;  // of the simulated age
  DecisionRuleSlices slices;
  AgeStateBounds bounds{};        // of the simulated age

  // Run-wide values the unit steps read.
  int age_index = 0;  // the age being simulated: age_index + ModelOptions 6 - 1
  int user_tax_count = 0;
  int interpolation_method_setting = 0;
  int precomputed_decisions = 0;
  int period_by_period = 0;
  int records_complete_year = 0;  // demographic_projection_start_year

  CrossSectionWork cross_section;  // status of the evolving cross-section

  // Further work data of the unit steps is added below, one block per step.

  // The tax-benefit routine the unit steps and the reduced-form decisions
  // call in place of the taxes library (tests put a stand-in here); null
  // calls the library.
  TaxVarsRoutine* tax_routine = nullptr;

  // Decisions at a unit's state: lookup settings and per-thread scratch.
  UnitDecisionWork unit_decisions;

  // The block loop's admission of rows: each row's birth year, kept beside
  // the cohort position it was worked out from, and the rows the loop of the
  // simulated age steps (in increasing order).
  std::vector<double> admission_cohort;
  std::vector<std::int32_t> admission_birth_year;
  std::vector<std::int32_t> admitted_rows;

  // The rows of every age of one age loop whose window is a single period
  // column (a period-by-period sweep), built once before the loop's first
  // age: a row's column follows from its birth year, so each row belongs to
  // one age at most. Age index a holds rows[first[a - 1]] .. rows[first[a] - 1],
  // in increasing row order. The driver opens it for the ages of one age
  // loop (the first block loop of the loop builds it) and closes it after;
  // outside an age loop each block loop scans every row.
  struct AgeLoopAdmission {
    bool open = false;
    bool valid = false;
    int direction = 0;
    int column = 0;
    std::int32_t unit_count = 0;
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> rows;
  } age_loop_admission;
};
