#include "decisions/solution/tm_grid_cal.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "core/text.h"
#include "decisions/budget/decision_context_builder.h"
#include "decisions/budget/tax_interface_tables.h"
#include "decisions/expectations/age_expectations.h"
#include "decisions/expectations/grid_cell_state.h"
#include "decisions/grid/grid_queries.h"
#include "decisions/solution/grid_point_loop.h"
#include "decisions/solution/solution_services.h"
#include "numerics/health_pairs.h"

namespace {

using SD = StateDimension;

int position_of(const StatePositions& p, SD d) { return p[static_cast<std::size_t>(d)]; }

// The number of continuous dimensions: those before the first discrete one
// (training counts as discrete where the cell decodes it).
int continuous_count(const Job& job, const StatePositions& p, int age, int N) {
  int first_discrete = N + 1;
  for (int v = static_cast<int>(SD::kBirthCohort); v <= kStateDimensionCount; ++v)
    if (p[static_cast<std::size_t>(v)] > 0) first_discrete = std::min(first_discrete, p[static_cast<std::size_t>(v)]);
  const int training = position_of(p, SD::kTrainingTime);
  if (training > 0 && training_decoded_in_cell(job, age))
    first_discrete = std::min(first_discrete, training);
  return first_discrete - 1;
}

// One entry of the cell decoder: a discrete record's count, step and lower bound.
struct CellDigit {
  std::int64_t count = 1;
  double step = 1.0, lower = 0.0;
};

// The discrete records the cell number runs over: all but the wage offers,
// which vary inside a cell as its employment layers.
std::vector<CellDigit> cell_decoder(const std::vector<GridAxisRecord>& axes, int D,
                                    const StatePositions& p) {
  const int offer = position_of(p, SD::kWageOffer);
  const int spouse = position_of(p, SD::kSpouseWageOffer);
  std::vector<CellDigit> digits;
  for (int d = D + 1; d <= static_cast<int>(axes.size()); ++d) {
    if (d == offer || d == spouse) continue;
    const GridAxisRecord& a = axes[static_cast<std::size_t>(d - 1)];
    CellDigit c;
    c.count = std::max<std::int64_t>(1, nint64(a.count));
    c.step = (a.upper - a.lower) / static_cast<double>(std::max<std::int64_t>(1, c.count - 1));
    c.lower = a.lower;
    digits.push_back(c);
  }
  return digits;
}

void decode_cell(const std::vector<CellDigit>& digits, std::int64_t cell, Vec1<double>& coords) {
  std::int64_t below = 1;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    const CellDigit& d = digits[k];
    const std::int64_t digit = ((cell - 1) / below) % d.count;
    coords(static_cast<int>(k) + 1) = static_cast<double>(digit) * d.step + d.lower;
    below *= d.count;
  }
}

// The full-time hours b of the cell.
double full_time_hours(const JobOptions& o, int age, int pension_age1, double adults) {
  if (o.WageEquationParameters(1) >= 0.5) return 0.0;
  const bool couple = nint(adults * o.ModelOptions(18)) == 2;
  if (age < pension_age1) return couple ? o.CouplesParameters(8) : o.SinglesParameters(8);
  return couple ? o.CouplesParameters(15) : o.SinglesParameters(9);
}

// Everything the loop of one cell reads besides the age's shared inputs,
// made on the calling thread before the loop starts and only read inside it.
// The cell's out-turn tables are its own copy, so that the next cell's
// expectations can be built while the loop still reads them.
struct PreparedCell {
  AgeExpectations ax;
  std::vector<int> child_ages;
  std::optional<DecisionContext> ctx;
  DecisionValueCell value_cell;
  DecisionValueInputs value_in;
  std::optional<ChoiceCell> choice;
  EmploymentCell employment;
  std::optional<CellLoop> loop;
};

// The bytes a cell's copy of the out-turn tables takes.
std::int64_t prepared_cell_bytes(const ExpectationTables& t) {
  const auto bytes = [](const auto& a) {
    return static_cast<std::int64_t>(a.storage().capacity() * sizeof(a.storage()[0]));
  };
  return 4096 + bytes(t.outcome_probability) + bytes(t.outcome_next_state) +
         bytes(t.outcome_value_a) + bytes(t.outcome_wage_factor) + bytes(t.child_group_age) +
         bytes(t.child_group_children) + bytes(t.child_group_disability);
}

// The cells prepared at a time: all of an age's, up to `memory` bytes.
std::int64_t cells_per_batch(const ExpectationTables& tables, std::int64_t memory) {
  return std::max<std::int64_t>(1, memory / prepared_cell_bytes(tables));
}

}  // namespace

// A value that cannot pass: not a finite number, or negative outside the
// exemptions (the missing-value marker where unemployment or self-employment
// leaves points without a value, a single adult's pension axis, health).
// The marker is allowed at working ages whenever the employment layers are
// on, with or without self-employment: a single adult's rows of the layers
// in which a partner has no offer stay without a value by construction, so
// a job with both adults' offers (EmploymentOptions 3 and 4) and no
// self-employment would otherwise stop at its first working age.

void check_age_values(Job& job, const GridResultMatrix& results, std::int64_t first_row,
                      std::int64_t end_row, int age) {
  const JobOptions& o = job.options;
  const bool power_utility = std::fabs(o.ModelOptions(1) - 1.0) > 1e-5;
  const OptionRecord& E = o.EmploymentOptions;
  const OptionRecord& S = o.SelfEmploymentOptions;
  const int ui_regime = E(25) > 0.5 && E(26) > 0.5 ? 2 : E(25) > 0.5 && E(27) > 0.5 ? 1 : 0;
  const bool missing_allowed =
      nint(o.ModelOptions(5)) >= age &&
      (E(3) > 0.5 || (S(1) > 0.5 && (ui_regime == 1 || S(3) > 0.5 || E(7) > 0.5)));
  const bool negative_allowed = o.PensionOptions(17) > 0.5 || o.ModelOptions(45) > 0.5;
  int& level = job.settings.value_accuracy_level;
  for (std::int64_t row = first_row + 1; row <= end_row; ++row) {
    const double v = results.values(row, 1);
    if (!std::isfinite(v))
      fatal_stop({"problem in evaluation of value function",
                  format("the value at grid point %lld of age %d is %s", static_cast<long long>(row),
                         age, std::isnan(v) ? "not a number" : "infinite")});
    if (!power_utility) continue;
    if (v < 0.0) {
      if ((std::fabs(v + 999.0) < 1e-5 && missing_allowed) || negative_allowed) continue;
      fatal_stop({"problem in evaluation of value function"});
    }
    if (v < 1e-9)
      level = 3;
    else if (v < 1e-8)
      level = std::max(level, 2);
    else if (v < 1e-7)
      level = std::max(level, 1);
  }
}

void TM_GRID_CAL(Job& job, const AgeSolverInputs& inputs, GridResultMatrix& results, int period,
                 std::int64_t first_cell, std::int64_t last_cell, std::int64_t& first_row,
                 std::int64_t& end_row) {
  SolverCounts counts;
  solve_age_counted(job, inputs, results, period, first_cell, last_cell, first_row, end_row, counts);
}

void solve_age_counted(Job& job, const AgeSolverInputs& inputs, GridResultMatrix& results,
                       int period, std::int64_t first_cell, std::int64_t last_cell,
                       std::int64_t& first_row, std::int64_t& end_row, SolverCounts& counts) {
  const JobOptions& o = job.options;
  const StateGrid& grid = job.state_grid;
  first_row = 0;
  end_row = 0;

  // Period state and the expectations of the age.
  const ExpectationSettings settings = expectation_settings_from_job(job);
  const ExpectationDerivedTables derived = expectation_derived_tables_from_job(job);
  AgeExpectations ax;
  AgeAxes axes;
  prepare_age_expectations(job, settings, grid, period, ax, axes);
  const int age = ax.period.age;
  const bool terminal = axes.next.empty();

  // The continuous points of a cell and the cell decoder.
  const StatePositions positions = grid_state_positions(grid, period);
  const int N = static_cast<int>(axes.current.size());
  const int D = continuous_count(job, positions, age, N);
  const GridPointDecoder decoder = make_grid_point_decoder(job, age, positions, axes.current, D);
  const std::vector<CellDigit> digits = cell_decoder(axes.current, D, positions);
  const int v = static_cast<int>(digits.size());
  const bool training_in_cell =
      training_decoded_in_cell(job, age) && position_of(positions, SD::kTrainingTime) > 0;
  std::int64_t m = decoder.points_per_cell;
  if (training_in_cell) m *= digits[0].count;
  if (position_of(positions, SD::kBirthCohort) > 0) m *= digits[training_in_cell ? 1 : 0].count;
  const int layers = position_of(positions, SD::kWageOffer) > 0
                         ? (position_of(positions, SD::kSpouseWageOffer) > 0 ? 4 : 2)
                         : 0;

  // The next age's points per destination block.
  std::int64_t next_points = 1;
  if (!terminal) {
    const StatePositions next = grid_state_positions(grid, period + 1);
    const int next_d = continuous_count(job, next, age + 1, static_cast<int>(axes.next.size()));
    for (int k = 1; k <= next_d; ++k) next_points *= nint64(axes.next[static_cast<std::size_t>(k - 1)].count);
  }
  const int next_dimensions = static_cast<int>(inputs.next_age_axes.size());
  if (D > next_dimensions + 3)
    fatal_stop({format("age %d has %d continuous states, more than the %d next-age dimensions "
                       "plus 3 that the evaluation's work arrays are laid out for",
                       age, D, next_dimensions)});

  const GridLookupSettings lookup = grid_lookup_settings(job);
  const CellStateInputs cell_in{job, settings, derived, axes.current};
  const DiscExpInputs disc_in{job, settings, derived, axes.next, inputs.link, next_points};
  Vec1<double> coords(std::max(v, 1));
  std::int32_t switch1 = 0, switch2 = 0;
  get_policy_switch_flags(job, age, switch1, switch2);
  const SolutionServices* services = job.run.solution_services.get();
  const std::int64_t min_parallel_work =
      services ? services->min_parallel_work : kMinParallelAgeWork;
  const std::int64_t prepared_memory =
      services ? services->prepared_cells_memory : kPreparedCellsMemory;

  // The cells are prepared in turn on this thread, as many at a time as the
  // memory of their out-turn tables allows (all of them, unless the age's
  // tables are very large); then the lines of all prepared cells form one
  // parallel loop.
  const std::int64_t cell_count = std::max<std::int64_t>(0, last_cell - first_cell + 1);
  const std::int64_t batch = std::min(cell_count, cells_per_batch(ax.tables, prepared_memory));
  std::vector<std::unique_ptr<PreparedCell>> prepared;
  prepared.reserve(static_cast<std::size_t>(batch));
  std::vector<const CellLoop*> loops;
  loops.reserve(static_cast<std::size_t>(batch));
  AgeLoopWork work(static_cast<std::size_t>(max_threads()));
  work.poison_stored_points = services != nullptr && services->poison_stored_points;

  for (std::int64_t cell = first_cell; cell <= last_cell; ++cell) {
    decode_cell(digits, cell, coords);
    set_grid_point_state(cell_in, coords, v, ax.period, ax.channels, ax.tables, ax.cell);
    const std::int64_t offset = ax.cell.cell_offset;
    if (cell == first_cell) first_row = offset;
    if (cell == last_cell)
      end_row = offset + decoder.points_per_cell + (layers == 2 ? m : layers == 4 ? 3 * m : 0);

    int int_length = 0, real_length = 0;
    if (!terminal)
      DISC_EXP(disc_in, ax, ax.cell.training_coordinate, int_length, real_length);
    else
      set_outturns_without_uncertainty(disc_in, ax, int_length, real_length);
    if (ax.outturns.evaluation_point_count < 1)
      internal_error(format("a cell of age %d has no expectation points", age));

    const std::size_t slot = loops.size();
    if (prepared.size() <= slot) prepared.push_back(std::make_unique<PreparedCell>());
    PreparedCell& pc = *prepared[slot];
    pc.ax = ax;  // the loop reads the cell's own copy of the out-turn tables
    ax.next_values.release();

    DecisionContext& ctx = pc.ctx.emplace(job);
    make_decision_context(pc.ax, axes, pc.child_ages, ctx);
    if (services) ctx.tax_routine = services->tax_routine;
    pc.value_cell = make_decision_value_cell(pc.ax, ctx, switch2);
    pc.value_in = make_decision_value_inputs(ctx, pc.value_cell, &pc.ax.next_values, axes.next,
                                             &lookup);
    pc.choice.emplace(make_choice_cell(job, ctx, pc.value_in, job.console(), int_length,
                                       real_length));
    const int year_row = tax_table_year_index(job, ctx.period.year, "the year of the age being solved");
    pc.employment = make_employment_cell(
        job, age, period, ctx.period.pension_age[1], ctx.cell.adults, ctx.cell.education_type,
        ctx.cell.self_employed != 0, pc.ax.channels.student.cell_value > 0,
        nint(ctx.cell.health1), nint(ctx.cell.health2), ctx.cell.carer > 0.5,
        ctx.cell.wage_factor(), year_row);

    CellLoop& loop = pc.loop.emplace(CellLoop{job, ctx, decoder, *pc.choice, pc.employment, {}});
    loop.decoder_cell = DecoderCell{ctx.cell.adults, ctx.cell.self_employed != 0,
                                    pc.ax.cell.training_coordinate};
    const int n = pc.employment.option_count;
    loop.E = o.ModelOptions(18) < 0.5 || ctx.cell.adults < 1.5 ? n : n * n;
    loop.full_time_hours = full_time_hours(o, age, ctx.period.pension_age[1], ctx.cell.adults);
    const OptionRecord& E = o.EmploymentOptions;
    loop.Zc = E(3) > 0.5 && o.TransitionOptions(1) > 0.5 ? 2 : 1;
    loop.Wc = loop.Zc == 2 && E(4) > 0.5 && ctx.cell.adults > 1.5 ? 2 : 1;
    const int* pa = ctx.period.pension_age;
    loop.Yc = o.PolicyParameters(44) > 0.1 && pa[2] <= age && age < pa[5] &&
                      ctx.cell.pension_in_payment == 0 && E(12) < 0.5
                  ? 2
                  : 1;
    loop.training_options = nint(o.EducationOptions(19) + o.EducationOptions(20));
    loop.training_in_cell = training_in_cell;
    loop.take_up_state_flag = pc.ax.tables.pension_in_payment_test;
    loop.layers = layers;
    loop.row_offset = offset;
    loop.m = m;
    loops.push_back(&loop);

    if (static_cast<std::int64_t>(loops.size()) == batch || cell == last_cell) {
      evaluate_cells_points(loops, work, results, min_parallel_work);
      loops.clear();
    }
  }
  for (const std::unique_ptr<GridPointScratch>& s : work.scratch) {
    if (!s) continue;
    counts.optimiser_evaluations += s->choice.optimiser_evaluations;
    counts.tax_calls += s->choice.tax_calls;
  }
  check_age_values(job, results, first_row, end_row, age);
}
