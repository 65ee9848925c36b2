#pragma once
// The joint next-period out-turns of one discrete cell: their weights,
// next-age states and destination cells, built stage by stage from the last
// next-age dimension down, then pruned, renormalised and linked to the next
// older age's values. Main thread only, once per cell below the last age.

#include <cstdint>
#include <vector>

#include "core/arrays.h"
#include "core/job.h"
#include "decisions/expectations/expectation_inputs.h"
#include "decisions/expectations/expectation_tables.h"
#include "decisions/expectations/expected_next_values.h"
#include "decisions/expectations/grid_cell_state.h"
#include "decisions/expectations/outcome_channels.h"
#include "decisions/expectations/state_vector_layout.h"
#include "decisions/expectations/value_function_link.h"
#include "numerics/grid_axis_record.h"

// What a cell's out-turns leave for the evaluation of its points.
struct CellOutturns {
  int kept_outcome_count = 0;
  int evaluation_point_count = 0;
  int wage_discontinuity_decision_pair = 0;
};

// Per-cell work vectors, sized for the age's X out-turns and NK child groups.
struct DiscExpWork {
  Vec1<std::int64_t> destination_cell;     // first next-age point of the destination block
  Array2<std::int32_t> next_health_state;  // (out-turn, adult)
  Vec1<std::int32_t> child_group_dimension;
  Vec1<std::int64_t> child_group_stride;
};

// Everything the expectations of an age hold; the solver owns one per age.
struct AgeExpectations {
  PeriodState period;
  QuadratureRule quadrature;
  OutcomeChannels channels;
  StateVectorLayout layout;
  ExpectationTables tables;
  GridCellState cell;
  CellOutturns outturns;
  ExpectedNextValues next_values;
  DiscExpWork work;
};

// The read-only inputs of a cell's out-turns.
struct DiscExpInputs {
  const Job& job;
  const ExpectationSettings& settings;
  const ExpectationDerivedTables& derived;
  const std::vector<GridAxisRecord>& next_axes;  // the next age's active axes
  // The next older age's value and further values, in its point numbering;
  // at the terminal age one row of L zeros (terminal_value_function_link).
  const ValueFunctionLink& value_function_link;
  std::int64_t points_per_cell;  // P: 1 at the terminal age
};

// What the labour-market stage leaves for the self-employment, public-sector
// and wage-offer stages: the probabilities of value 1 (self-employed, public
// sector) and of no wage offer at the next age, per probability set.
struct LabourMarketProbabilities {
  double self_employed[2] = {0.0, 0.0};
  double public_sector[2] = {0.0, 0.0};
  double no_job[2] = {0.0, 0.0};
  double no_job_spouse = 0.0;  // set 1 only
};

// The running state of the stages: n out-turns built, filling next-age
// dimension d, whose stride is s, the point count of dimension d - 1 being c.
struct DiscExpFrame {
  const DiscExpInputs& in;
  AgeExpectations& ax;
  double training_value;
  int n = 1;
  int d = 0;
  std::int64_t s = 1;
  std::int64_t c = 1;
  double graduate_gate = 0.0;
  LabourMarketProbabilities labour{};

  // Next-age dimension d is filled: the stride and dimension move down one.
  void dimension_step();
  // The stage is about to multiply the out-turns by `factor`; stops when the
  // age's tables cannot hold them.
  void expect_room(int factor, const char* stage) const;
  // destination_cell(i) += s x value for out-turns 1..n, in double precision.
  void move_destinations(double value);
};

// The out-turns of the cell ax.cell; below the last age only. The two sizes
// are what the evaluation of the cell's points reserves.
void DISC_EXP(const DiscExpInputs& in, AgeExpectations& ax, double training_value,
              int& point_work_size, int& node_work_size);

// The set-up of a cell without moving discrete dimensions, also the solver's
// at and above the last age: every one of the X out-turns kept, each leading
// to the first P next-age values.
void set_outturns_without_uncertainty(const DiscExpInputs& in, AgeExpectations& ax,
                                      int& point_work_size, int& node_work_size);

// The evaluation points of n' out-turns at the age and the two work sizes.
void set_outturn_work_sizes(const DiscExpInputs& in, AgeExpectations& ax, int kept,
                            int& point_work_size, int& node_work_size);
