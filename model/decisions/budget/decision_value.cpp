/*
 * Values a candidate decision at one grid point. The inputs that stay fixed for a cell are
 * gathered once from the job options; each candidate then combines its flow utility with an
 * expectation over its stored points. For each point, next-age wealth is worked out after
 * consumption, adjusted and bounded, and the next age's solved table is read there. The formulas
 * file turns those readings into the final value. At the last age no table is read and only the
 * bequest remains. The scratch object carries buffers and remembered reads from one candidate to
 * the next.
 */
#include "decisions/budget/decision_value.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/budget/consumption_bounds.h"
#include "numerics/grid_lookup_quantity.h"
#include "numerics/linear_point_reader.h"

namespace {

// (2 - w) x the one-adult value + (w - 1) x the two-adult value.
double mixed(double adults, double single, double couple) {
  // One adult gives the single value and two the couple value; 1.5 would give their mean.
  return (2.0 - adults) * single + (adults - 1.0) * couple;
}

// A cohort below 1, such as the cell's default of 0, reads column 1.
double table_or_zero(const Array2<double>* table, const char* what, int period, int cohort) {
  if (table == nullptr) return 0.0;
  return period_table_value(table, what, period, std::max(1, cohort));
}

// The first state printed is the wealth after scaling and bounding, not the stored one, because
// the caller has already replaced it in the row.
[[noreturn]] void outside_grid(int age, std::span<const double> row) {
  std::string states;
  for (double v : row) states += format(" %g", v);
  fatal_stop({"", "reference to point outside permissable state space", format("age = %3d", age),
              "interpolated states:", states});
}

}  // namespace

// Runs in two stages: preferences and current-period figures for every age, then the next-age
// fields, which keep their defaults at the last age. The pointers and the axis span are kept, not
// copied, so their targets must outlive the result.
DecisionValueInputs make_decision_value_inputs(const DecisionContext& ctx,
                                               const DecisionValueCell& cell,
                                               const ExpectedNextValues* next_values,
                                               std::span<const GridAxisRecord> next_axes,
                                               const GridLookupSettings* lookup) {
  const JobOptions& o = ctx.job.options;
  const double w = cell.adults;
  DecisionValueInputs in;
  PreferenceParameters& p = in.preferences;
  p.gamma = o.ModelOptions(1);
  p.discount = mixed(w, o.ModelOptions(2), o.ModelOptions(3));
  p.bequest_shifter = mixed(w, o.ModelOptions(35), o.ModelOptions(37));
  p.bequest_weight = mixed(w, o.ModelOptions(36), o.ModelOptions(38));
  p.sigma = o.ModelOptions(8);
  p.leisure_weight = o.ModelOptions(9);
  // The factor is 1 for one adult and CouplesParameters(17) for two.
  if (o.CouplesParameters(16) > 0.5)
    p.leisure_weight *= o.CouplesParameters(17) * (w - 1.0) + (2.0 - w);
  p.retired_leisure_factor = ctx.period.age >= ctx.period.pension_age[1] ? o.ModelOptions(10) : 1.0;
  p.time_weight = o.ModelOptions(13);
  p.quasi_hyperbolic = o.ModelOptions(49) >= 0.5;
  p.two_step_variant = o.ModelOptions(50) >= 1.5;
  p.present_bias = o.ModelOptions(51);
  p.second_factor = o.ModelOptions(52);

  in.equivalence_scale = cell.scaled_equivalence;
  in.time_total = ctx.job.settings.time_endowment;
  in.deflator = spending_deflator(o.IndirectTaxParameters(2), ctx.period.years_since_base);
  in.last_age = ctx.period.age >= nint(o.ModelOptions(7));
  in.adults = w;
  // Read at the current period, whereas the pension-wealth weight below is read at the next one.
  in.death_probability =
      table_or_zero(cell.death_probability, "the death probability", ctx.period.period, cell.cohort);
  in.next_values = next_values;
  in.next_axes = next_axes;
  in.lookup = lookup;
  in.switch_flag = cell.switch_flag;
  in.method = nint(o.SolverOptions(1));
  // The last age has no next period, so the wealth floor's row is not demanded and the layout is
  // not built.
  if (in.last_age) return in;

  const Vec1<double>& floor = o.schedules.column11;
  const int next = ctx.period.period + 1;
  if (next < 1 || next > floor.size())
    fatal_stop({format("AgeSchedules column 11 has %lld ages: the wealth floor of age index %d "
                       "is missing",
                       static_cast<long long>(floor.size()), next)});
  in.wealth_floor = floor(next);
  in.wealth_upper = ctx.layout.upper_wealth;
  const int D = ctx.layout.next_count;
  // The adult count is placed by counting back from the end of the state vector. With D = 6, two
  // child groups and ModelOptions(19) = 1, a young cell finds it at 6 - 2 = 4; an older one finds
  // it at 6 under layout code 1 and at 4 under code 2.
  if (o.ModelOptions(18) > 0.1) {
    const int children = lookup != nullptr ? lookup->child_group_count : 0;
    const bool young = ctx.period.age < nint(o.ExpectationOptions(14));
    if (young)
      in.adult_column = D - nint(o.ModelOptions(19)) * children;
    else
      in.adult_column = cell.next_layout_code < 2 ? D : D - children;
    in.parting_factor = young ? o.ExpectationOptions(16) : o.ExpectationOptions(18);
    in.forming_factor = young ? o.ExpectationOptions(17) : o.ExpectationOptions(19);
    if (in.adult_column < 1 || in.adult_column > D)
      internal_error(format("decision value: the adult count sits at next-age position %d of %d",
                            in.adult_column, D));
  }
  in.isa_bequeathable = o.ModelOptions(47) > 0.5;
  // PensionOptions(157) gates both pension switches. Which of the two applies is settled for each
  // grid point during valuation, so both are kept here.
  const bool pensions = o.PensionOptions(157) > 0.5;
  in.pensions_bequeathable_deferred = pensions && o.PensionOptions(18) > 0.5;
  in.pensions_bequeathable_in_payment = pensions && o.PensionOptions(19) > 0.5;
  if (in.pensions_bequeathable_deferred || in.pensions_bequeathable_in_payment)
    in.pension_weight =
        table_or_zero(cell.pension_weight, "the pension-wealth weight", next, cell.cohort);
  if (lookup != nullptr)
    in.next_layout = continuous_layout(*lookup, ctx.period.age + 1, cell.switch_flag,
                                       LayoutVariant::kQuantity);
  // Discrete positions, and the one tied to the policy switch, are not interpolated. With D = 3,
  // one discrete position and the switch off, two continuous states remain. The check that follows
  // keeps the reader within the axes supplied.
  in.continuous_count =
      D - ctx.layout.next_discrete - nint(cell.switch_flag * o.PensionOptions(156));
  if (in.continuous_count < 1 || in.continuous_count > static_cast<int>(next_axes.size()))
    internal_error(format("decision value: %d continuous next-age states for %d axes",
                          in.continuous_count, static_cast<int>(next_axes.size())));
  return in;
}

// The points must already be stored in the work arrays, K in total and grouped by out-turn.
// Besides returning the value, each call overwrites the two further-value slots, so they must be
// read before the next candidate is valued.
double interpolate_decision_value(const DecisionContext& ctx, const DecisionValueInputs& in,
                                  int K, std::span<const double> choices, DecisionWork& work,
                                  DecisionValueScratch& scratch) {
  const PreferenceParameters& p = in.preferences;
  Vec1<double>& rs = work.real_state;
  const Vec1<std::int32_t>& is = work.int_state;
  const int M = ctx.run.max_points, D = ctx.layout.next_count;
  if (K < 0 || K > M || choices.empty())
    internal_error(format("decision value given %d points of at most %d", K, M));
  // The floored consumption serves both the flow utility and the wealth left at each point, so the
  // two stay consistent.
  const double c = valued_consumption(choices[0]);
  const FlowInputs flow_in{c, in.equivalence_scale, rs(real_slot::kLeisure), in.time_total,
                           rs(real_slot::kStatusChangeCost) + rs(real_slot::kIsaEntryCost)};
  const double flow = flow_utility(p, flow_in, scratch.flow_terms.terms(p, flow_in));
  // Points are stored by block, M reals apart: block 0 holds probabilities, blocks 1 to 4 the
  // amounts that go with wealth, and blocks 5 to 4 + D the next-age states. With M = 54, the first
  // point's wealth is 270 elements after kPoints.
  auto at = [&](int block, int j) { return rs(real_slot::kPoints + block * M + j - 1); };
  auto wealth_of = [&](int j, double a) {
    return bequeathable_amount({a, at(1, j), at(2, j), at(3, j), at(4, j)}, c, in.deflator);
  };

  DecisionValue result;
  if (in.last_age) {
    // Only the first point is used here, and with no points the bequeathable amount is 0.
    result = last_age_decision_value(p, flow, K >= 1 ? wealth_of(1, at(5, 1)) : 0.0);
  } else {
    scratch.probability.resize(static_cast<std::size_t>(K));
    scratch.bequeathable.resize(static_cast<std::size_t>(K));
    scratch.row.resize(static_cast<std::size_t>(D));
    const ValueTables tables = value_tables(p);
    const DecisionStatePositions& next = ctx.layout.next;
    const bool pensions = is(102) == 0 ? in.pensions_bequeathable_deferred
                                       : in.pensions_bequeathable_in_payment;
    if (in.next_values == nullptr || in.lookup == nullptr)
      internal_error("decision value before the last age without the next age's values");
    scratch.interpolation.reserve(in.continuous_count, 1);
    const LinearPointReader reader(in.continuous_count, in.next_axes.data(), in.next_layout, 1,
                                   in.method);
    const int value_rows = static_cast<int>(in.next_values->rows());
    const int d = in.continuous_count;
    // A remembered row has room for 8 states, so larger grids are read anew each time.
    const bool memo = scratch.memo_generation != 0 && d <= 8;
    // The vector only grows and is not cleared, which lets reads survive from one candidate to the
    // next.
    if (memo && scratch.point_reads.size() < 2 * static_cast<std::size_t>(K))
      scratch.point_reads.resize(2 * static_cast<std::size_t>(K));
    // A point that is not read enters at a value of 1, whose power is 1.
    scratch.raised_values.assign(static_cast<std::size_t>(K), 1.0);
    scratch.raised_third.assign(static_cast<std::size_t>(K), 1.0);
    const double rho = p.rho();
    // j runs on across out-turns, since their points follow each other without gaps.
    int j = 0;
    for (int outturn = 1; outturn <= ctx.outturns.count; ++outturn) {
      const int n = is(int_slot::kPointsPerOutturn + outturn - 1);
      for (int m = 0; m < n; ++m) {
        ++j;
        // Tested before j is used as an index, as the scratch vectors hold K entries.
        if (j > K)
          internal_error(format("decision value: the out-turns list more than %d points", K));
        const std::size_t jj = static_cast<std::size_t>(j - 1);
        for (int col = 1; col <= D; ++col) scratch.row[static_cast<std::size_t>(col - 1)] = at(4 + col, j);
        double W = wealth_of(j, at(5, j));
        if (in.adult_column > 0) {
          const double next_adults = scratch.row[static_cast<std::size_t>(in.adult_column - 1)];
          // Scaling comes before the bounds, so a split that takes wealth below the floor is
          // lifted back to it.
          if (in.adults > 1.5 && next_adults < 1.5) W *= in.parting_factor;
          if (in.adults < 1.5 && next_adults > 1.5) W *= in.forming_factor;
        }
        // The upper bound is applied last and would win if the two crossed. The bounded figure
        // replaces the stored wealth in the row and also starts the bequest.
        W = std::min(in.wealth_upper, std::max(in.wealth_floor, W));
        scratch.row[0] = W;
        double B = W;
        if (in.isa_bequeathable && next.isa > 0) B += scratch.row[static_cast<std::size_t>(next.isa - 1)];
        if (pensions) {
          if (next.op > 0) B += scratch.row[static_cast<std::size_t>(next.op - 1)] * in.pension_weight;
          if (next.pp > 0) B += scratch.row[static_cast<std::size_t>(next.pp - 1)] * in.pension_weight;
        }
        scratch.probability[jj] = at(0, j);
        scratch.bequeathable[jj] = B;
        // Such a point skips the table read, so it cannot stop the run for lying outside the grid.
        // Its probability and bequest are already stored and still enter the expectation.
        if (at(0, j) <= 1e-9) continue;
        // The value at the point as the expectation takes it (raised to rho
        // when the table is), read anew unless the point's last read was at
        // the same row of the same table.
        auto interpolate = [&](int member, bool raise) {
          const double* column = in.next_values->column(member, outturn);
          PointReadMemo* last = nullptr;
          if (memo) {
            // Each point owns two slots: the third point (jj = 2) uses slot 4 for the primary
            // table and slot 5 for the third.
            last = &scratch.point_reads[2 * jj + (member == 3)];
            // The key is the generation, the table's address and the continuous states.
            // Preferences, axes and the reading method are not in it, so a change to any of them
            // also needs a new generation.
            bool same = last->generation == scratch.memo_generation && last->column == column;
            for (int k = 0; k < d && same; ++k)
              same = last->row[static_cast<std::size_t>(k)] == scratch.row[static_cast<std::size_t>(k)];
            if (same) return last->raised;
          }
          double v = 0.0;
          const int error = reader.read(column, value_rows, scratch.row.data(), v, scratch.interpolation);
          if (error != 0) outside_grid(ctx.period.age, scratch.row);
          // The power is taken after interpolation. Halfway between 4 and 16 with rho 0.5 this
          // gives the root of 10, about 3.16, and not 3, the mean of the two roots.
          const double raised = raise ? std::pow(v, rho) : v;
          if (last != nullptr) {
            last->generation = scratch.memo_generation;
            last->column = column;
            for (int k = 0; k < d; ++k) last->row[static_cast<std::size_t>(k)] = scratch.row[static_cast<std::size_t>(k)];
            last->raised = raised;
          }
          return raised;
        };
        scratch.raised_values[jj] = interpolate(tables.primary, tables.raise_primary);
        if (tables.third) scratch.raised_third[jj] = interpolate(3, tables.raise_third);
      }
    }
    // Fewer points than K would leave scratch entries unfilled by this candidate, so the counts
    // must agree exactly.
    if (j != K)
      internal_error(format("decision value: the out-turns list %d points of %d", j, K));
    // The values enter raised already (each power kept with its read).
    const double S = expected_next_period(p, scratch.probability, scratch.raised_values,
                                          scratch.bequeathable, in.death_probability, false);
    // The empty span leaves the bequest out of the third table's expectation, so it is weighted by
    // survival alone.
    const double S3 = tables.third
                          ? expected_next_period(p, scratch.probability, scratch.raised_third, {},
                                                 in.death_probability, false)
                          : 0.0;
    result = decision_value(p, flow, S, S3);
  }
  rs(real_slot::kFurtherValue1) = result.further1;
  rs(real_slot::kFurtherValue2) = result.further2;
  return result.value;
}
