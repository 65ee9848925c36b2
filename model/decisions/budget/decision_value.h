#pragma once
// The value of a feasible candidate decision: the flow utility of the
// period's consumption and time plus the discounted expectation, over the
// decision's stored expectation points, of the next age's value (interpolated
// on the next age's solved grid) and of a bequest. With quasi-hyperbolic
// discounting it also writes the two further values to real_state elements
// 401 and 402 (0 and 0 otherwise).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "decisions/budget/decision_context.h"
#include "decisions/budget/decision_value_formulas.h"
#include "decisions/budget/decision_work.h"
#include "decisions/expectations/expected_next_values.h"
#include "numerics/grid_axis_record.h"
#include "numerics/grid_lookup_settings.h"
#include "numerics/interpolation_scratch.h"

namespace real_slot {
inline constexpr int kFurtherValue1 = 401, kFurtherValue2 = 402;
}

// What the value reads besides the work arrays, fixed while a cell's points
// are valued; make_decision_value_inputs fills it from the job.
struct DecisionValueInputs {
  PreferenceParameters preferences;
  double equivalence_scale = 1.0;  // e, the cell's scaled equivalence scale
  double time_total = 1.0;         // T
  double deflator = 1.0;
  bool last_age = false;
  double wealth_floor = 0.0;  // F_w: AgeSchedules column 11 of the next period
  double wealth_upper = 1e10; // U_w: upper bound of the next age's wealth, in levels
  // A change of the adult count: the next-age column holding it (0 = no
  // scaling), the factor when a couple parts and when a couple forms.
  int adult_column = 0;
  double adults = 1.0;  // w
  double parting_factor = 1.0, forming_factor = 1.0;
  bool isa_bequeathable = false;
  bool pensions_bequeathable_deferred = false, pensions_bequeathable_in_payment = false;
  double pension_weight = 0.0;
  double death_probability = 0.0;
  // The next age's solved values and grid.
  const ExpectedNextValues* next_values = nullptr;
  std::span<const GridAxisRecord> next_axes;
  const GridLookupSettings* lookup = nullptr;
  // The next age's continuous positions as the lookup lays them out, made
  // once per cell for every point's interpolation.
  ContinuousLayout next_layout;
  int continuous_count = 0;  // n_c
  int switch_flag = 0;       // z
  int method = 1;            // SolverOptions element 1, rounded
};

// What the cell adds to the job's values.
struct DecisionValueCell {
  double adults = 1.0;  // w, 1 or 2
  int cohort = 0;
  double scaled_equivalence = 1.0;
  int switch_flag = 0;       // second policy-switch flag of the period
  int next_layout_code = 0;  // run-wide layout code of the next age's state vector
  // Next-age death probability and pension-wealth weight tables (period x
  // cohort); null reads 0.
  const Array2<double>* death_probability = nullptr;
  const Array2<double>* pension_weight = nullptr;
};

DecisionValueInputs make_decision_value_inputs(const DecisionContext& ctx,
                                               const DecisionValueCell& cell,
                                               const ExpectedNextValues* next_values,
                                               std::span<const GridAxisRecord> next_axes,
                                               const GridLookupSettings* lookup);

// The last read of one point's next-age value from one table: the state row
// it was read at (its continuous part, compared exactly), the table, and the
// value as the expectation takes it (raised to rho where the table is).
struct PointReadMemo {
  std::uint64_t generation = 0;
  const double* column = nullptr;
  std::array<double, 8> row{};
  double raised = 0.0;
};

// Local copies of the points; one per thread, it grows and never shrinks.
// With a memo generation (begin_point_read_memo) a point whose state row and
// table are those of its last read in the generation takes that read's value
// and power again, the same bits: most candidates of a grid point leave many
// of its points where the last one left them (at the next age's wealth
// floor, say). The caller begins a generation whenever the next age's values
// may have changed since its last one (the memo knows them by address).
struct DecisionValueScratch {
  std::vector<double> probability, bequeathable, row;
  std::vector<double> raised_values, raised_third;
  InterpolationScratch interpolation;
  FlowFixedTermsMemo flow_terms;
  std::vector<PointReadMemo> point_reads;  // (point - 1) * 2, + 1 for table 3
  std::uint64_t memo_generation = 0;       // 0: every read made anew
  void begin_point_read_memo() { ++memo_generation; }
};

// The value of `choices` (element 1 consumption) over the K stored points.
// A point outside the next age's grid stops the run with the point's states.
double interpolate_decision_value(const DecisionContext& ctx, const DecisionValueInputs& in,
                                  int K, std::span<const double> choices, DecisionWork& work,
                                  DecisionValueScratch& scratch);
