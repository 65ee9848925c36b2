/*
 * Turns a point's position in a cell into the values of its continuous state variables, in two
 * stages. make_grid_point_decoder combines options, state positions and axis records into one
 * table of rules, counts, lower ends and steps. decode_grid_point then only reads that table and
 * writes to the caller's variables, so one table can serve many points. Dimensions count from 1 in
 * the table and from 0 in the written state.
 */
#include "decisions/solution/grid_point_decoder.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/grid/grid_switches.h"

namespace {

using SD = StateDimension;

// The rule of one state variable; the log switches are the state grid's, so a
// point is decoded exactly as its axis was built.
PointDimension rule_of(const Job& job, const GridSwitches& sw, SD v) {
  const JobOptions& o = job.options;
  PointDimension d;
  d.variable = v;
  auto log_from = [&](const LogAxis& a) {
    d.log_axis = a.on;
    d.shift = a.shift;
  };
  // A single adult's pension axis past its maximum point: the threshold digit
  // is that point on a log grid, else the point of the linear ramp.
  auto single_pension_skip = [&](int log_element, int linear_element, bool log_axis) {
    // With the option off the dimension keeps kNone, and the threshold is not read.
    if (o.PensionOptions(17) <= 0.5) return;
    d.skip = PointSkipRule::kSinglePensionDigit;
    // Digits count from 0: a linear option of 4 gives 4 x 0.5 + 1 = 3, so the fourth point of the
    // axis is the first one flagged.
    d.digit_threshold = log_axis ? nint(o.GridOptions(log_element))
                                 : nint(o.StatePensionOptions(linear_element) * 0.5 + 1.0);
  };
  switch (v) {
    case SD::kWealth:
      log_from(sw.wealth_log);
      break;
    case SD::kWage:
      // On this branch the wage axis is taken as linear whatever the wage log switch says, because
      // log_from is not called.
      if (o.WageEquationParameters(1) > 0.5) {
        d.transform = PointTransform::kRaw;
      } else {
        log_from(sw.wage_log);
        d.transform = PointTransform::kWageFloor;
      }
      break;
    case SD::kFirstWageEffect:
    case SD::kSecondWageEffect:
      d.transform = PointTransform::kRaw;
      break;
    case SD::kOccupationalPension:
      log_from(sw.occupational_pension_log);
      single_pension_skip(15, 23, d.log_axis);
      break;
    case SD::kPersonalPension:
      log_from(sw.personal_pension_log);
      single_pension_skip(12, 21, d.log_axis);
      break;
    case SD::kSelfEmploymentValue:
      log_from(sw.self_employment_value_log);
      d.skip = PointSkipRule::kBusinessWithoutSelfEmployment;
      break;
    case SD::kCp1Pension:
      d.skip = PointSkipRule::kSingleCp1;
      break;
    // Keeps the defaults: a linear axis, values near zero snapped, no skip rule.
    case SD::kCp2PensionRights:
      break;
    case SD::kIsa:
      log_from(sw.isa_log);
      break;
    case SD::kEmploymentOptionValue:  // the unemployment-insurance account
      log_from(sw.employment_option_value_log);
      d.skip = PointSkipRule::kInsuranceWhenSelfEmployed;
      break;
    case SD::kTrainingTime:
      d.transform = PointTransform::kRaw;
      d.training = true;
      break;
    default:
      internal_error(format("state variable %d is not a continuous dimension",
                            static_cast<int>(v)));
  }
  return d;
}

}  // namespace

GridPointDecoder make_grid_point_decoder(const Job& job, int age, const StatePositions& positions,
                                         const std::vector<GridAxisRecord>& axes, int D) {
  const JobOptions& o = job.options;
  // The table's arrays have kMaxContinuousDimensions + 1 entries with entry 0 unused, so a larger
  // D would index past them; each dimension also needs its own axis record.
  if (D < 1 || D > kMaxContinuousDimensions || D > static_cast<int>(axes.size()))
    internal_error(format("age %d has %d continuous grid dimensions of %zu", age, D, axes.size()));
  GridPointDecoder g;
  g.D = D;
  g.working_age = age <= nint(o.ModelOptions(5));
  g.wage_floor = o.StatePensionOptions(7);
  // The margin keeps a point lying exactly on the maximum: an option of 10 gives 5.000001, so 5
  // stays and 10 is flagged for a single adult.
  g.single_cp1_limit = o.StatePensionOptions(6) * 0.5 + 1e-6;
  const GridSwitches sw(job);
  // The personal pot may share the occupational pot's axis: the first state
  // variable at a position decodes it.
  std::array<bool, kMaxContinuousDimensions + 1> taken{};
  int filled = 0;
  for (int v = 1; v <= kStateDimensionCount && filled < D; ++v) {
    const int position = positions[static_cast<std::size_t>(v)];
    // Positions outside 1 .. D are not continuous dimensions of this age, so their variables get
    // no rule here.
    if (position < 1 || position > D || taken[static_cast<std::size_t>(position)]) continue;
    g.dim[static_cast<std::size_t>(position)] = rule_of(job, sw, static_cast<SD>(v));
    taken[static_cast<std::size_t>(position)] = true;
    ++filled;
  }
  // A position left unfilled would be decoded by the default PointDimension, as if it were a
  // linear wealth axis.
  if (filled != D)
    internal_error(format("age %d: %d of its %d continuous grid dimensions have a state variable",
                          age, filled, D));
  g.lines_per_cell = 1;
  for (int k = 1; k <= D; ++k) {
    const GridAxisRecord& a = axes[static_cast<std::size_t>(k - 1)];
    // An axis of fewer than one point adds no points to the age (the state
    // grid counts only axes of more than half a point): it holds one.
    const int count = std::max(1, nint(a.count));
    g.count[static_cast<std::size_t>(k)] = count;
    g.lower[static_cast<std::size_t>(k)] = a.lower;
    // A one-point axis gets step 0, which avoids dividing by zero and puts its point at the lower
    // end; three points over 0 .. 2 give a step of 1.
    g.step[static_cast<std::size_t>(k)] = count < 2 ? 0.0 : (a.upper - a.lower) / (count - 1);
    if (k >= 2) g.lines_per_cell *= count;
  }
  g.points_per_line = g.count[1];
  g.points_per_cell = static_cast<std::int64_t>(g.points_per_line) * g.lines_per_cell;
  return g;
}

void decode_grid_point(const GridPointDecoder& g, const DecoderCell& cell, int w, std::int64_t j,
                       double* state, double& training_state, int& skip) {
  // The cell's value stands unless one of the dimensions below carries the training state.
  training_state = cell.training_state;
  std::int64_t below = 1;  // product of the counts of dimensions 2 .. k-1
  for (int k = 1; k <= g.D; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    std::int64_t digit = 0;
    if (k == 1) {
      digit = w - 1;
    } else {
      const std::int64_t count = g.count[kk];
      // Dimension 2 changes fastest from line to line. With counts 3 and 2 for dimensions 2 and 3,
      // j = 4 gives (3 / 1) % 3 = 0 and then (3 / 3) % 2 = 1.
      digit = ((j - 1) / below) % count;
      below *= count;
    }
    const PointDimension& d = g.dim[kk];
    double value = static_cast<double>(digit) * g.step[kk] + g.lower[kk];
    // Points are evenly spaced in logs, so the step is applied before the exponential: from ln 10
    // to ln 1010 with shift 10, the middle of three points is about 90.5, not 500.
    if (d.log_axis) value = std::exp(value) - d.shift;
    switch (d.transform) {
      case PointTransform::kSnap:
        if (std::fabs(value) < 1e-6) value = 0.0;
        break;
      case PointTransform::kWageFloor:
        if (std::fabs(value) < g.wage_floor + 1e-6) value = g.wage_floor;
        break;
      case PointTransform::kRaw:
        break;
    }
    state[k - 1] = value;
    if (d.training) training_state = value;
    switch (d.skip) {
      case PointSkipRule::kNone:
        break;
      case PointSkipRule::kSinglePensionDigit:
        // This rule tests the place on the axis and not the value, so it depends on how many
        // points the axis has.
        if (g.working_age && cell.adults < 1.5 && digit >= d.digit_threshold) skip = 1;
        break;
      case PointSkipRule::kBusinessWithoutSelfEmployment:
        if (value > 0.1 && !cell.self_employed) skip = 1;
        break;
      case PointSkipRule::kSingleCp1:
        if (value > g.single_cp1_limit && cell.adults < 1.00001) skip = 1;
        break;
      case PointSkipRule::kInsuranceWhenSelfEmployed:
        if (value > 0.1 && cell.self_employed) skip = 1;
        break;
    }
  }
}
