#pragma once
// The state of one discrete cell of an age, from the cell's decoded grid
// coordinates: every channel's value, the family quantities, the health pair,
// the wage multipliers, the period state of the cell's cohort and the offset
// of the cell's first point in the age's point numbering.

#include <array>
#include <cstdint>
#include <vector>

#include "core/arrays.h"
#include "core/job.h"
#include "decisions/expectations/expectation_inputs.h"
#include "decisions/expectations/expectation_tables.h"
#include "decisions/expectations/outcome_channels.h"
#include "numerics/grid_axis_record.h"

struct GridCellState {
  double training_coordinate = 0.0;
  std::int64_t cell_offset = 0;  // grid points of the age before the cell's first point
  double cell_adults = 1.0;
  double cell_children = 0.0;
  int cell_youngest_child_age = 999;
  double cell_equivalence_scale = 1.0;
  double cell_scaled_equivalence = 1.0;
  std::array<int, 2> cell_health_pair{1, 1};
  double wage_penalty_now = 0.0, wage_penalty_next = 0.0;
  double education_wage_factor_now = 1.0, education_wage_factor_next = 1.0;
  double education_series_now = 0.0, education_series_next = 0.0;
  double health_wage_factor = 1.0;
};

// True when the solver decodes the training dimension as part of a cell:
// training is modelled and the age lies after the training age, up to Emax.
bool training_decoded_in_cell(const Job& job, int age);

// Everything a cell's state is derived from besides its coordinates.
struct CellStateInputs {
  const Job& job;
  const ExpectationSettings& settings;
  const ExpectationDerivedTables& derived;
  const std::vector<GridAxisRecord>& current_axes;  // the age's active axes
};

// `cell_coordinates`(1..D): the decoded discrete coordinates in state-vector
// order, training first when decoded, the wage offers never. Re-derives
// `period` for the cell's cohort before anything reads the cohort.
void set_grid_point_state(const CellStateInputs& in, const Vec1<double>& cell_coordinates,
                          int coordinate_count, PeriodState& period, OutcomeChannels& channels,
                          ExpectationTables& tables, GridCellState& cell);
