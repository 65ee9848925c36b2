#pragma once
// The state vector of a continuous grid point of a cell from its position:
// its index w along the first continuous dimension and its line j over the
// others. Each continuous dimension of the age is decoded by the rule of its
// state variable (log axes back to levels, values near zero snapped to 0,
// the wage floor, the training state), in the order the state grid lays the
// dimensions out, which is also the order the expectations and the decision
// evaluation read. Points that cannot occur for the cell are flagged.

#include <array>
#include <cstdint>
#include <vector>

#include "core/job.h"
#include "decisions/expectations/state_vector_layout.h"
#include "numerics/grid_axis_record.h"

// The continuous dimensions an age can have.
inline constexpr int kMaxContinuousDimensions = 12;

enum class PointSkipRule : std::uint8_t {
  kNone,
  kSinglePensionDigit,  // a single adult's pension digit at or above a threshold, working age
  kBusinessWithoutSelfEmployment,  // value > 0.1 in a cell that is not self-employed
  kSingleCp1,           // value above the single adult's CP1 maximum
  kInsuranceWhenSelfEmployed,  // value > 0.1 in a self-employed cell
};

enum class PointTransform : std::uint8_t {
  kSnap,       // a value within 1e-6 of 0 is 0
  kRaw,        // stored as decoded
  kWageFloor,  // below the floor in magnitude: the floor
};

struct PointDimension {
  StateDimension variable = StateDimension::kWealth;
  bool log_axis = false;
  double shift = 0.0;  // a log axis holds ln(x + shift)
  PointTransform transform = PointTransform::kSnap;
  PointSkipRule skip = PointSkipRule::kNone;
  int digit_threshold = 0;  // kSinglePensionDigit
  bool training = false;    // the point's training state
};

// Built once per age, read by every thread.
struct GridPointDecoder {
  int D = 0;  // continuous dimensions of the age
  int points_per_line = 1;
  std::int64_t lines_per_cell = 1;
  std::int64_t points_per_cell = 1;
  std::array<int, kMaxContinuousDimensions + 1> count{};
  std::array<double, kMaxContinuousDimensions + 1> step{};
  std::array<double, kMaxContinuousDimensions + 1> lower{};
  std::array<PointDimension, kMaxContinuousDimensions + 1> dim{};
  bool working_age = false;
  double wage_floor = 0.0;       // StatePensionOptions 7
  double single_cp1_limit = 0.0;  // StatePensionOptions 6 x 0.5 + 1e-6
};

// `positions`: the grid's first dimension of every state variable at the age;
// `axes`: the age's active axes. The first D axes are the continuous ones.
GridPointDecoder make_grid_point_decoder(const Job& job, int age, const StatePositions& positions,
                                         const std::vector<GridAxisRecord>& axes, int D);

// The cell's part of a point's decoding.
struct DecoderCell {
  double adults = 1.0;
  bool self_employed = false;
  double training_state = 0.0;  // the cell's, when training is a discrete dimension
};

// Writes state(0 .. D-1); sets `skip` to 1 for a point that cannot occur
// (nothing resets it to 0).
void decode_grid_point(const GridPointDecoder& decoder, const DecoderCell& cell, int w,
                       std::int64_t j, double* state, double& training_state, int& skip);
