#include "numerics/grid_lookup_unit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "numerics/interpolation_grid.h"
#include "numerics/multilinear_kernel.h"
#include "numerics/state_switches.h"
#include "core/text.h"

namespace {

[[noreturn]] void layout_mismatch(int age, const std::string& what) {
  fatal_stop({"error in interpolation routine - grid reference wrong",
              format("age = %3d", age), what},
             "press enter to terminate");
}

int rounded_count(const GridAxisRecord& axis) { return round_int(axis.count); }

}  // namespace

UnitLayout build_unit_layout(const GridLookupSettings& s, int F, const GridAxisRecord* axes,
                             int age, int annuity_switch) {
  UnitLayout u;
  const auto& M = s.ModelOptions;
  const auto& H = s.HealthOptions;
  const auto& Ed = s.EducationOptions;
  const auto& PP = s.PolicyParameters;
  namespace sw = state_switch;
  const int A5 = s.max_employment_age();
  const int groups = s.child_group_count;
  const bool working = age <= A5;

  // The number of adults, then one position per child group while children
  // are dimensions (up to the last working age).
  if (!sw::adults(s)) u.nd = 0;
  else if (!working || !sw::children(s)) u.nd = 1;
  else u.nd = groups + 1;
  const int below_block = F - u.nd;
  if (below_block < 0 || groups < 0 || groups > kMaxDiscreteDimensions / 2)
    layout_mismatch(age, format("a state of %d positions has no room for its adults and children", F));

  double product = 1.0;
  for (int k = 1; k <= below_block; ++k) product *= axes[k - 1].count;
  u.block_points = round_half_away(product);

  std::int64_t c = u.block_points;
  int next_dimension = below_block;
  auto hand_out = [&](bool present, IndexRule rule) {
    if (!present) return;
    if (next_dimension < 1 || u.discrete_count >= kMaxDiscreteDimensions)
      layout_mismatch(age, format("a state of %d positions has too few for its discrete states", F));
    const int count = rounded_count(axes[next_dimension - 1]);
    if (count < 1)
      layout_mismatch(age, format("discrete dimension %d has no grid points", next_dimension));
    c /= count;
    u.discrete[u.discrete_count++] = {next_dimension, next_dimension, rule, count, c};
    --next_dimension;
  };

  const int epa = s.earliest_pension_age;
  const int lpa = s.latest_pension_age;
  const int contribution_age_limit = std::max(lpa, round_int((M(5) + 1.0) * PP(59)));
  hand_out(sw::education(s) && working, IndexRule::kRoundedLessOne);                   // D1
  hand_out(sw::pension_take_up_state(s) && epa < age && age <= lpa, IndexRule::kRounded);  // D2
  hand_out(sw::contribution_rate(s) && age < contribution_age_limit,
           IndexRule::kLessOneRounded);                                                  // D3
  hand_out(sw::pension_participation(s) && age < contribution_age_limit,
           IndexRule::kRounded);                                                         // D4
  hand_out(sw::student(s) && age < round_int(Ed(105)),
           age < round_int(Ed(104)) ? IndexRule::kRounded : IndexRule::kStudentFlag);     // D5
  // With the penalty and take-up in one state, the state is held one age
  // past the last working age.
  hand_out(sw::wage_discontinuity(s) && ((s.wage_penalty_age < age && working) ||
                                         (sw::penalty_with_take_up(s) && age == A5 + 1)),
           IndexRule::kRounded);                                                          // D6
  hand_out(sw::self_employment(s) && working, IndexRule::kRounded);                      // D7
  hand_out(sw::public_sector(s) && working, IndexRule::kRounded);                        // D8
  hand_out(sw::health(s) && (age > round_int(H(7)) || sw::health_at_young_ages(s)),
           IndexRule::kRoundedLessOne);                                                  // D9
  hand_out(sw::dlastate(s) && age >= s.last_age_before_schedule1, IndexRule::kRounded);  // D10
  hand_out(sw::carer(s), IndexRule::kRounded);                                           // D11
  for (int group = groups; group >= 1; --group)
    hand_out(sw::child_disability(s) && working, IndexRule::kRounded);                   // D12
  const bool first_offer = sw::wage_offer(s) && working;
  const bool second_offer = sw::spouse_wage_offer(s) && working;
  hand_out(first_offer, IndexRule::kRounded);                                            // D13
  hand_out(second_offer, IndexRule::kRounded);                                           // D14
  // With both adults' offers, each position's value is weighted by its own
  // dimension: the first adult's offer (the lower position) by the lower
  // stride, the second adult's by the upper one. That is how the solution
  // lays out its layers (the second adult's offer above the first's, both
  // in the expectations and in the rows of the grid-point evaluation), so a
  // unit reads the layer of its own offers: a single adult without an offer
  // (first 0, second 1) the layer the solution fills for it, not a layer
  // left without a value.
  u.block_size = c;
  u.continuous = next_dimension;

  if (u.nd >= 2) {
    // Children of group k: position F - nd + 1 + k, weighted by the stride of
    // dimension F - groups + k, above the two-point adult dimension.
    u.child_stride[0] = 2 * u.block_points;
    for (int k = 1; k < groups; ++k)
      u.child_stride[k] = u.child_stride[k - 1] * rounded_count(axes[F - groups + k - 1]);
  }

  u.interpolated = u.continuous;
  if (age > epa) u.interpolated -= annuity_switch;
  u.interpolated = std::clamp(u.interpolated, 0, u.continuous);
  u.log_layout = continuous_layout(s, age, annuity_switch, LayoutVariant::kBenefitUnit);
  return u;
}

namespace {

std::int64_t discrete_index(IndexRule rule, double x) {
  switch (rule) {
    case IndexRule::kRounded: return round_half_away(x);
    case IndexRule::kRoundedLessOne: return round_half_away(x) - 1;
    case IndexRule::kLessOneRounded: return round_half_away(x - 1.0);
    case IndexRule::kStudentFlag: return round_half_away(x) > 0 ? 1 : 0;
  }
  return 0;
}

// Fortran-like free format: fixed notation with 17 significant digits for
// magnitudes from 0.1 to 1e16, otherwise scientific.
std::string free_format(double v) {
  const double a = std::fabs(v);
  if (v == 0.0) return "0.0000000000000000";
  if (a >= 0.1 && a < 1e16) {
    const int before = static_cast<int>(std::floor(std::log10(a))) + 1;
    return format("%.*f", std::max(0, 17 - std::max(before, 0)), v);
  }
  return format("%.16E", v);
}

[[noreturn]] void dump_unreached_state(int age, const double* states, int N, int F, int u) {
  std::string line;
  for (int p = 0; p < F; ++p) {
    if (p > 0) line += "  ";
    line += free_format(states[u + static_cast<std::int64_t>(p) * N]);
  }
  fatal_stop({" ", "reference to point outside permissible state space", format("age = %3d", age),
              "interpolated states:", line});
}

[[noreturn]] void index_outside_dimension(int age, int position, double x, std::int64_t index,
                                          int count) {
  fatal_stop({"error in interpolation routine - discrete state outside grid",
              format("age = %3d", age),
              format("state position %d holds %s: index %lld, expected 0 to %d", position,
                     free_format(x).c_str(), static_cast<long long>(index), count - 1)});
}

// The unit's continuous positions as the kernels read them (work, F reals)
// and the first value of its cell's block, counted from 1. Every index is
// checked against its dimension, so a stray code can never select another
// cell's values.
std::int64_t place_state(const UnitLayout& layout, int F, const GridAxisRecord* axes, int age,
                         int groups, const double* state, std::int64_t stride, double* work) {
  auto at = [&](int position) { return state[static_cast<std::int64_t>(position - 1) * stride]; };
  for (int p = 1; p <= F; ++p) work[p - 1] = at(p);
  for (int i = 0; i < layout.log_layout.log_count; ++i) {
    const LogSpacedPosition& lp = layout.log_layout.log[i];
    if (lp.position > layout.continuous) continue;
    const double x = at(lp.position);
    if (x < -lp.shift) fatal_stop({format("error in evaluation of X - %d", lp.layout_step)});
    work[lp.position - 1] = std::log(x + lp.shift);
  }
  for (int p = 0; p < F; ++p)
    if (std::isnan(work[p])) fatal_stop({"error in XX evaluation"});
  for (int p = 0; p < F; ++p) work[p] = snap_to_axis_bounds(axes[p], work[p]);
  for (int p = 0; p < layout.interpolated; ++p)
    if (work[p] > axes[p].upper || work[p] < axes[p].lower)
      fatal_stop({"error in interpolation routine - point outside grids 2"});

  std::int64_t g = 1;
  if (layout.nd >= 1) {
    const int position = F - layout.nd + 1;
    const std::int64_t adults = round_half_away(at(position)) - 1;
    if (adults < 0 || adults > 1) index_outside_dimension(age, position, at(position), adults, 2);
    g += adults * layout.block_points;
  }
  if (layout.nd >= 2) {
    for (int k = 1; k <= groups; ++k) {
      const int position = F - layout.nd + 1 + k;
      const std::int64_t children = round_half_away(at(position));
      const int count = rounded_count(axes[F - groups + k - 1]);
      if (children < 0 || children >= count)
        index_outside_dimension(age, position, at(position), children, count);
      g += children * layout.child_stride[k - 1];
    }
  }
  for (int i = 0; i < layout.discrete_count; ++i) {
    const DiscreteDimension& dim = layout.discrete[i];
    const double x = at(dim.source);
    const std::int64_t index = discrete_index(dim.rule, x);
    if (index < 0 || index >= dim.count) index_outside_dimension(age, dim.source, x, index, dim.count);
    g += index * dim.stride;
  }
  return g;
}

// One quantity at a placed state: its block of the values interpolated at
// the work point. Returns the status of INTERP_PASS.
void check_block(const UnitLayout& layout, std::int64_t g, int value_count) {
  if (g < 1 || g + layout.block_size - 1 > value_count)
    fatal_stop({"error in interpolation routine - grid reference wrong"}, "press enter to terminate");
}

int read_block(const double* values, int value_count, const UnitLayout& layout,
               const GridAxisRecord* axes, int non_negative, std::int64_t g, double* work,
               int cubic_allowed, std::optional<InterpolationMethod> method,
               InterpolationScratch& scratch, double& result) {
  check_block(layout, g, value_count);
  result = 0.0;
  return INTERP_PASS(values + (g - 1), static_cast<int>(layout.block_size), layout.interpolated,
                     axes, non_negative, work, 1, &result, cubic_allowed, method, scratch);
}

}  // namespace

void INT_DISGRID(const double* values, int value_count, int F, const GridAxisRecord* axes,
                 int non_negative, const double* states, int N, double* results, int age,
                 int cubic_allowed, int annuity_switch, std::optional<InterpolationMethod> method,
                 const GridLookupSettings& settings, InterpolationScratch& scratch) {
  if (N <= 0) return;
  const UnitLayout layout = build_unit_layout(settings, F, axes, age, annuity_switch);
  scratch.reserve(layout.interpolated);
  scratch.reserve_points(1, F);
  double* work = scratch.work_points.data();
  for (int u = 0; u < N; ++u) {
    const std::int64_t g =
        place_state(layout, F, axes, age, settings.child_group_count, states + u, N, work);
    double result = 0.0;
    const int status = read_block(values, value_count, layout, axes, non_negative, g, work,
                                  cubic_allowed, method, scratch, result);
    if (status != 0) dump_unreached_state(age, states, N, F, u);
    results[u] = result;
  }
}

void UnitGridReader::set_age(const GridLookupSettings& settings, int F, const GridAxisRecord* axes,
                             int age, int annuity_switch) {
  if (F < 0 || F > kMaxReadPositions)
    layout_mismatch(age, format("a state of %d positions is more than the %d a unit's reading "
                                "holds", F, kMaxReadPositions));
  const bool same = layout_known_ && settings_ == &settings && F_ == F && age_ == age &&
                    annuity_switch_ == annuity_switch &&
                    std::equal(axes, axes + F, axes_.begin(), [](const GridAxisRecord& a,
                                                                 const GridAxisRecord& b) {
                      return std::memcmp(&a, &b, sizeof a) == 0;
                    });
  if (same) return;
  layout_ = build_unit_layout(settings, F, axes, age, annuity_switch);
  const std::size_t corners = std::size_t{1} << std::clamp(layout_.interpolated, 0, 30);
  if (corner_weights_.size() < corners) {
    corner_weights_.resize(corners);
    corner_offsets_.resize(corners);
  }
  std::copy(axes, axes + F, axes_.begin());
  settings_ = &settings;
  F_ = F;
  age_ = age;
  annuity_switch_ = annuity_switch;
  groups_ = settings.child_group_count;
  layout_known_ = true;
}

void UnitGridReader::place(const double* state) {
  state_ = state;
  first_value_ = place_state(layout_, F_, axes_.data(), age_, groups_, state, 1, point_.data());
  // The interpolated positions lie on their axes once placed (a position off
  // its axis stops above); the test is the dispatcher's.
  on_grid_ = true;
  for (int k = 0; k < layout_.interpolated; ++k) {
    const double x = snap_to_axis_bounds(axes_[static_cast<std::size_t>(k)], point_[static_cast<std::size_t>(k)]);
    on_grid_ = on_grid_ && axes_[static_cast<std::size_t>(k)].lower <= x &&
               x <= axes_[static_cast<std::size_t>(k)].upper;
  }
  corners_known_ = false;
}

double UnitGridReader::read(const double* values, int value_count, int non_negative,
                            int cubic_allowed, std::optional<InterpolationMethod> method,
                            InterpolationScratch& scratch) {
  // A multilinear read on the grid shares the cell and corner weights of the
  // point with the unit's other multilinear reads.
  if (on_grid_ &&
      select_interpolation_kernel(cubic_allowed, method) == InterpolationKernel::kMultilinear) {
    check_block(layout_, first_value_, value_count);
    if (!corners_known_) {
      corner_cell_ = multilinear_cell(layout_.interpolated, axes_.data(), point_.data(), 1,
                                      corner_weights_.data(), corner_offsets_.data(), scratch);
      corners_known_ = true;
    }
    double result = 0.0;
    if (multilinear_sum(values + (first_value_ - 1), corner_cell_, corner_weights_.data(),
                        corner_offsets_.data(), result) != 0)
      dump_unreached_state(age_, state_, 1, F_, 0);
    return result;
  }
  scratch.reserve(layout_.interpolated);
  scratch.reserve_points(1, F_);
  double* work = scratch.work_points.data();
  std::copy(point_.begin(), point_.begin() + F_, work);
  double result = 0.0;
  const int status = read_block(values, value_count, layout_, axes_.data(), non_negative,
                                first_value_, work, cubic_allowed, method, scratch, result);
  if (status != 0) dump_unreached_state(age_, state_, 1, F_, 0);
  return result;
}
