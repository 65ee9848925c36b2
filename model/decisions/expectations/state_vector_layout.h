#pragma once
// Positions of the state dimensions in the state vector of an age and of the
// next age, continuous dimensions first and then the discrete channels, in the
// order in which the state grid lays out the axes of an age; and the next
// age's bounds of the continuous dimensions that carry one.

#include <array>
#include <vector>

#include "core/job.h"
#include "decisions/expectations/expectation_inputs.h"
#include "decisions/expectations/outcome_channels.h"
#include "decisions/grid/grid_candidates.h"
#include "decisions/grid/state_grid.h"
#include "numerics/grid_axis_record.h"

// Every state dimension, in state-vector order: the grid's candidate order.
using StateDimension = GridCandidate;
inline constexpr int kStateDimensionCount = kGridCandidateCount;
inline constexpr int kContinuousDimensionCount = 11;

// A dimension's own first position per dimension (index 1..29), 0 when the
// dimension has no axis of its own at the age; the per-group dimensions give
// their first group.
using StatePositions = std::array<int, kStateDimensionCount + 1>;

struct ContinuousDimension {
  int dim_now = 0;
  int dim_next = 0;
  double next_upper_bound = 0.0;  // in levels
};

struct StateVectorLayout {
  std::array<ContinuousDimension, kContinuousDimensionCount + 1> continuous{};  // 1..11
  double wealth_next_lower_bound = 0.0;
  int dimension_count_now = 0;
  int dimension_count_next = 0;
  StatePositions position_now{}, position_next{};

  ContinuousDimension& operator[](StateDimension d) { return continuous[static_cast<int>(d)]; }
  const ContinuousDimension& operator[](StateDimension d) const {
    return continuous[static_cast<int>(d)];
  }
};

// Hands out the positions of the age (channel dim_now and dim_next included)
// and the next-age bounds read from `next_axes`, the next age's active axes.
// The positions must account for exactly the axes the grid gives the age
// (`current_axes`) and, below the last age, the next age, and, when the job's
// `grid` is given, sit where it puts each dimension at age index `age_index`
// and the next; otherwise the job stops, since every value would be read from
// the wrong axis.
void set_outcome_dimensions(const Job& job, const ExpectationSettings& settings,
                            const PeriodState& period,
                            const std::vector<GridAxisRecord>& current_axes,
                            const std::vector<GridAxisRecord>& next_axes, OutcomeChannels& channels,
                            StateVectorLayout& layout, const StateGrid* grid = nullptr,
                            int age_index = 0);

// Stops the job when a dimension's position in the layout differs from the
// dimension the state grid gives it at the age (now) or the next age.
void check_layout_matches_grid_positions(int age, const StateVectorLayout& layout,
                                         const StatePositions& grid_now,
                                         const StatePositions& grid_next);

// The active axes of age index `age_index` of the job's state grid, in
// dimension order: what the solver hands the expectations of an age.
std::vector<GridAxisRecord> active_axes_of_age(const StateGrid& grid, int age_index);

// The grid's dimension of every state dimension at age index `age_index`.
StatePositions grid_state_positions(const StateGrid& grid, int age_index);

// The layout of age index `age_index` against the job's state grid at that age
// and, below the last age, the next: same dimensions at the same positions.
void check_layout_matches_state_grid(const Job& job, const StateGrid& grid, int age_index,
                                     const StateVectorLayout& layout);
