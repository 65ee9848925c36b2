// The evaluation on what the real grid and expectations produce: a small job
// through the state grid, the expectations of an age and the out-turns of a
// cell, then the decisions of the cell's points on every thread count.

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstring>

#include "core/parallel_for.h"
#include "decisions/budget/candidate_decision.h"
#include "decisions/budget/decision_context_builder.h"
#include "decisions/budget/decision_test_support.h"
#include "decisions/expectations/age_expectations.h"
#include "decisions/expectations/expectation_test_support.h"
#include "decisions/expectations/value_function_link.h"
#include "decisions/grid/axes_su.h"
#include "decisions/grid/grid_test_job.h"
#include "decisions/optimiser/fn_minimise.h"
#include "decisions/optimiser/optimiser_test_support.h"
#include "testing/flat_decision_tables.h"

namespace {

struct ChainJob {
  GridTestJob t;
  ExpectationSettings settings;
  ExpectationDerivedTables derived;
  FlatFamilyRates family_rates;
  StateGrid grid;

  ChainJob() {
    JobOptions& o = t.options();
    o.ModelOptions(18) = 1;  // the relationship is a next-age state
    o.DemographicOptions(1) = 200;
    o.ExpectationOptions(4) = 3;
    o.ExpectationOptions(1) = 1.02;
    o.WageEquationParameters(26) = 2000;
    o.WageEquationParameters(21) = 0.01, o.WageEquationParameters(22) = 0.9;
    o.ModelOptions(12) = 2000, o.PolicyParameters(9) = 2000, o.PolicyParameters(13) = 20;
    o.SimulationFrameOptions(10) = 1980, o.SimulationFrameOptions(11) = 1980;
    o.HealthOptions(1) = 1;
    JobSettings& s = t.job.settings;
    s.tax_output_count = 20;
    for (Vec1<double>* column : {&o.schedules.column9, &o.schedules.column10,
                                 &o.schedules.column11, &o.schedules.column12})
      column->resize(s.age_count);
    // Flat prices and uprating, no residuals or committed expenditure.
    set_flat_decision_tables(t.job);

    settings = expectation_settings_from_job(t.job);
    settings.nodes_per_outcome_working = 9;
    family_rates.wire(derived, s.age_count);
    grid = build_state_grid(t.job, state_grid_derived_inputs(t.job));
  }
};

// The state of the age's first cell: every discrete coordinate at its lower
// bound.
void set_first_cell_state(ChainJob& job, AgeExpectations& ax, const AgeAxes& axes) {
  const CellStateInputs cell_in{job.t.job, job.settings, job.derived, axes.current};
  int continuous_now = 0;
  for (int k = 1; k <= kContinuousDimensionCount; ++k) continuous_now += ax.layout.position_now[k] > 0;
  const int discrete_now = static_cast<int>(axes.current.size()) - continuous_now;
  Vec1<double> coords(std::max(discrete_now, 1));
  for (int k = 1; k <= discrete_now; ++k)
    coords(k) = axes.current[static_cast<std::size_t>(continuous_now + k - 1)].lower;
  set_grid_point_state(cell_in, coords, discrete_now, ax.period, ax.channels, ax.tables, ax.cell);
}

// The points of one next-age cell: the product of the next age's continuous
// axes.
std::int64_t next_continuous_points(const AgeExpectations& ax, const AgeAxes& axes) {
  std::int64_t points = 1;
  for (int k = 1; k <= kContinuousDimensionCount; ++k)
    if (ax.layout.position_next[k] > 0)
      points *= static_cast<std::int64_t>(axes.next[ax.layout.position_next[k] - 1].count);
  return points;
}

// The decisions of one cell's points: random wealth, wage and second
// component values on the cell's own axes, each evaluated on the thread's
// own work buffer; returns the stored results of every point.
std::vector<std::vector<double>> evaluate_points(const DecisionContext& ctx,
                                                 const std::vector<GridAxisRecord>& axes,
                                                 int point_count, int int_length, int real_length) {
  std::vector<DecisionWork> work(static_cast<std::size_t>(max_threads()));
  std::vector<std::vector<double>> results(static_cast<std::size_t>(point_count));
  parallel_for(0, point_count, Schedule::kDynamic, [&](int thread, std::int64_t point) {
    DecisionWork& w = work[static_cast<std::size_t>(thread)];
    w.reserve(int_length, real_length, ctx.run.max_points, ctx.layout.next_count, 20);
    w.int_state.fill(0);
    w.real_state.fill(0.0);
    const int v = ctx.layout.now.wage > 0 ? 3 : 1;
    w.int_state(int_slot::kStateCount) = v;
    w.int_state(int_slot::kEmployment1) = 1;
    w.int_state(int_slot::kUnemploymentPass) = 1;
    const double share = (point + 0.5) / point_count;
    for (int p = 1; p <= v; ++p) {
      const GridAxisRecord& a = axes[static_cast<std::size_t>(p - 1)];
      w.real_state(real_slot::kState + p - 1) = a.lower + share * (a.upper - a.lower);
    }
    w.real_state(real_slot::kHours) = 37.5;
    w.real_state(real_slot::kEarningsFactor1) = 37.5;
    int status = 0;
    const double consumption[1] = {0.0};
    EXPECTATIONS_ADJUST(ctx, 1, consumption, w, 1, 0, 0, 0, status);
    ASSERT_EQ(status, 0);
    const int n = w.int_state(int_slot::kPointCount);
    std::vector<double>& out = results[static_cast<std::size_t>(point)];
    out.push_back(n);
    const int M = ctx.run.max_points;
    for (int block = 0; block < 5 + ctx.layout.next_count; ++block)
      for (int p = 1; p <= n; ++p) out.push_back(w.real_state(real_slot::kPoints + block * M + p - 1));
  });
  return results;
}

TEST(DecisionChain, PointsOfARealCellSumToOneAndRepeatOnEveryThreadCount) {
  ChainJob job;
  AgeExpectations ax;
  AgeAxes axes;
  prepare_age_expectations(job.t.job, job.settings, job.grid, 1, ax, axes);
  ASSERT_GT(ax.channels.next_discrete_dimension_count, 0);
  set_first_cell_state(job, ax, axes);
  ValueFunctionLink link;
  link.values.resize(job.grid.points_per_age(2), 1);
  const std::int64_t next_points = next_continuous_points(ax, axes);
  const DiscExpInputs in{job.t.job, job.settings, job.derived, axes.next, link, next_points};
  int int_length = 0, real_length = 0;
  DISC_EXP(in, ax, 0.0, int_length, real_length);
  ax.next_values.release();

  DecisionContext ctx(job.t.job);
  std::vector<int> child_ages;
  make_decision_context(ax, axes, child_ages, ctx);
  ctx.tax_routine = linear_tax_routine;
  ASSERT_EQ(ctx.quadrature.node_count, 3);
  ASSERT_GE(ctx.outturns.count, 2);

  const int points = 16;
  omp_set_num_threads(1);
  const auto serial = evaluate_points(ctx, axes.current, points, int_length, real_length);
  omp_set_num_threads(8);
  const auto parallel = evaluate_points(ctx, axes.current, points, int_length, real_length);
  for (int p = 0; p < points; ++p) {
    const std::vector<double>& r = serial[static_cast<std::size_t>(p)];
    const int n = static_cast<int>(r[0]);
    EXPECT_EQ(n, ctx.outturns.count * 9) << p;
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += r[static_cast<std::size_t>(i)];
    EXPECT_NEAR(sum, 1.0, 1e-12) << p;
    ASSERT_EQ(r.size(), parallel[static_cast<std::size_t>(p)].size());
    EXPECT_EQ(std::memcmp(r.data(), parallel[static_cast<std::size_t>(p)].data(),
                          r.size() * sizeof(double)),
              0)
        << p;
  }
}

// The optimiser over the real evaluation of a cell: from half the upper
// consumption bound, Brent then the simplex find a consumption whose value is
// at least the start's and that the gate finds feasible, bitwise the same on
// every thread count.
TEST(DecisionChain, TheOptimiserImprovesOnTheStartOfARealCellsDecision) {
  ChainJob job;
  JobOptions& o = job.t.options();
  o.SolverOptions(1) = 2;  // multilinear
  o.SolverOptions(2) = 2, o.SolverOptions(3) = 1, o.SolverOptions(4) = 2;
  o.ModelOptions(1) = 1.0, o.ModelOptions(2) = 0.95, o.ModelOptions(8) = 0.5;
  o.ModelOptions(9) = 0.5, o.ModelOptions(10) = 1.0, o.ModelOptions(13) = 0.1;
  job.t.job.settings.time_endowment = 1.0;
  AgeExpectations ax;
  AgeAxes axes;
  prepare_age_expectations(job.t.job, job.settings, job.grid, 1, ax, axes);
  set_first_cell_state(job, ax, axes);
  // A next-age value that varies from point to point of the next age's grid.
  ValueFunctionLink link;
  link.values.resize(job.grid.points_per_age(2), 1);
  for (std::int64_t r = 1; r <= link.values.extent(1); ++r)
    link.values(r, 1) = 2.0 + 0.5 * std::sin(0.37 * static_cast<double>(r));
  const std::int64_t next_points = next_continuous_points(ax, axes);
  const DiscExpInputs in{job.t.job, job.settings, job.derived, axes.next, link, next_points};
  int int_length = 0, real_length = 0;
  DISC_EXP(in, ax, 0.0, int_length, real_length);

  DecisionContext ctx(job.t.job);
  std::vector<int> child_ages;
  make_decision_context(ax, axes, child_ages, ctx);
  ctx.tax_routine = linear_tax_routine;
  const GridLookupSettings lookup = make_grid_lookup_settings(o, job.t.job.settings, 0, 0);
  const DecisionValueInputs value_in =
      make_decision_value_inputs(ctx, DecisionValueCell{}, &ax.next_values, axes.next, &lookup);

  const int points = 8;
  struct Result {
    double start_value = 0.0, value = 0.0, x = 0.0;
    std::int32_t status = 0;
  };
  auto optimise = [&] {
    std::vector<Result> results(static_cast<std::size_t>(points));
    std::vector<DecisionWork> work(static_cast<std::size_t>(max_threads()));
    std::vector<DecisionValueScratch> scratch(static_cast<std::size_t>(max_threads()));
    parallel_for(0, points, Schedule::kDynamic, [&](int thread, std::int64_t point) {
      DecisionWork& w = work[static_cast<std::size_t>(thread)];
      w.reserve(int_length, real_length, ctx.run.max_points, ctx.layout.next_count, 20);
      w.int_state.fill(0);
      w.real_state.fill(0.0);
      w.gate = CandidateGateMemory{};
      const int v = ctx.layout.now.wage > 0 ? 3 : 1;
      w.int_state(int_slot::kStateCount) = v;
      w.int_state(int_slot::kEmployment1) = 1;
      w.int_state(int_slot::kUnemploymentPass) = 1;
      const double share = (point + 0.5) / points;
      for (int p = 1; p <= v; ++p) {
        const GridAxisRecord& a = axes.current[static_cast<std::size_t>(p - 1)];
        w.real_state(real_slot::kState + p - 1) = a.lower + share * (a.upper - a.lower);
      }
      w.real_state(real_slot::kHours) = 37.5;
      w.real_state(real_slot::kEarningsFactor1) = 37.5;
      w.real_state(real_slot::kLeisure) = 0.3;
      CandidateDecision decision(ctx, value_in, w, scratch[static_cast<std::size_t>(thread)]);
      Vec1<double> lower(1), upper(1), x(1);
      x(1) = 1.0;
      double lo = 0.0, hi = 0.0;
      Result& r = results[static_cast<std::size_t>(point)];
      ASSERT_EQ(decision.start(x, lo, hi), 0);
      ASSERT_GT(hi, 2.0 * lo);
      lower(1) = lo, upper(1) = hi, x(1) = 0.5 * hi;
      r.start_value = decision.trial_value(x);
      const Objective objective{kObjectiveDecisionValue, CandidateDecisionRef(decision), {}};
      CapturedConsole console;
      const OptimiserSettings settings{o.SolverOptions, o.EstimationOptions, console.console};
      double f = 0.0;
      FN_MINIMISE(1, lower, upper, x, f, 0, objective, settings, r.status);
      r.x = x(1);
      r.value = -f;
      ASSERT_EQ(decision.trial_status(x), 0);
      EXPECT_EQ(decision.trial_value(x), r.value);
    });
    return results;
  };
  omp_set_num_threads(1);
  const std::vector<Result> serial = optimise();
  omp_set_num_threads(8);
  const std::vector<Result> parallel = optimise();
  int improved = 0;
  for (int p = 0; p < points; ++p) {
    const Result& r = serial[static_cast<std::size_t>(p)];
    EXPECT_TRUE(std::isfinite(r.value)) << p;
    improved += r.value > r.start_value;
    EXPECT_GE(r.value, r.start_value) << p;
    const Result& q = parallel[static_cast<std::size_t>(p)];
    for (const double Result::*m : {&Result::start_value, &Result::value, &Result::x})
      EXPECT_EQ(std::memcmp(&(r.*m), &(q.*m), sizeof(double)), 0) << p;
    EXPECT_EQ(r.status, q.status) << p;
    EXPECT_GT(r.x, 0.0) << p;
  }
  EXPECT_GT(improved, 0);
  ax.next_values.release();
}

// The context of a real cell, every field from its source: the cell of the
// age's expectations, its channels (given the values a richer job's cell
// decodes, since this job has no student, contribution-rate or disability
// state), the job's derived tables and the pot price of the job load.
TEST(DecisionChain, TheContextOfARealCellCarriesEveryValueFromItsSource) {
  ChainJob job;
  Job& j = job.t.job;
  j.settings.pension_scale_value = 13.5;
  j.derived.MacroYearSeries(7).fill(1.07);
  DerivedParameters& d = j.derived;
  d.DecisionDemographicProfiles(1).resize(j.settings.age_count, 3);
  d.DecisionDemographicProfiles(1).fill(0.02);
  d.DecisionDemographicProfiles(2).resize(j.settings.age_count, 3);
  d.DecisionDemographicProfiles(2).fill(9.0);
  d.DecisionDemographicProfiles(2)(2, 1) = 11.0;  // the next period's weight
  JobOptions& o = job.t.options();
  o.PensionOptions(157) = 1, o.PensionOptions(18) = 1;  // deferred pensions are bequeathed
  AgeExpectations ax;
  AgeAxes axes;
  prepare_age_expectations(j, job.settings, job.grid, 1, ax, axes);
  set_first_cell_state(job, ax, axes);
  OutcomeChannels& ch = ax.channels;
  // The study stage now and the stage that ends at the next age differ, so
  // that neither can pass for the other.
  ch.student.cell_value = 2, ch.student_transition_code = 3;
  ch.dlastate.cell_value = 1;
  ch.contribution_rate.cell_value = 3, ch.contribution_rate.active_next = 1;
  ch.pension_participation.cell_value = 1;
  ch.student.dim_now = 5, ch.student.dim_next = 6;
  ax.cell.wage_penalty_now = 0.25, ax.cell.wage_penalty_next = 0.3;
  ax.cell.education_wage_factor_next = 1.2;
  ax.cell.health_wage_factor = 0.9;
  // Next year's wage level differs from this year's.
  j.derived.MacroYearSeries(7)(ax.period.year + 1 - j.derived.first_series_year + 1) = 1.11;

  DecisionContext ctx(j);
  std::vector<int> child_ages;
  make_decision_context(ax, axes, child_ages, ctx);
  const DecisionCellState& c = ctx.cell;
  const DecisionLayout& L = ctx.layout;
  const StateVectorLayout& sv = ax.layout;
  const struct {
    const char* field;
    double value, source;
  } cases[] = {
      {"age", double(ctx.period.age), double(ax.period.age)},
      {"year", double(ctx.period.year), double(ax.period.year)},
      {"adults", c.adults, ax.cell.cell_adults},
      {"children", c.children, ax.cell.cell_children},
      {"public sector", double(c.public_sector), double(ch.public_sector.cell_value)},
      {"self-employed", double(c.self_employed), double(ch.self_employment.cell_value)},
      {"pension in payment", double(c.pension_in_payment), double(ch.pension_take_up.cell_value)},
      {"education stage", double(c.education_stage), 2},
      {"leaving stage", double(c.next_leaving_stage), 3},
      {"pension status", double(c.pension_status), 1},
      {"contribution class", double(c.contribution_class), 3},
      {"contributing", double(c.contributing), 1},
      {"banded pension state", double(L.banded_pension_state), 1},
      {"education stage now", double(L.now.education_stage), 5},
      {"education stage next", double(L.next.education_stage), 6},
      {"ui account now",
       double(L.now.ui), double(sv[StateDimension::kEmploymentOptionValue].dim_now)},
      {"f4", c.f4, 0.25},
      {"f6", c.f6, ax.cell.education_wage_factor_now},
      {"f8", c.f8, ax.cell.health_wage_factor},
      {"f9", c.f9, 1.07},
      {"band f1", c.band_f1, 0.3},
      {"band f2", c.band_f2, 1.2},
      {"band f3", c.band_f3, 1.11},
      {"pot conversion factor", ctx.run.pot_conversion_factor, 13.5},
      {"base price level", ctx.run.base_price_level, 13.5},
  };
  for (const auto& k : cases) EXPECT_EQ(k.value, k.source) << k.field;

  const DecisionValueCell cell = make_decision_value_cell(ax, ctx, 1);
  EXPECT_EQ(cell.death_probability, &d.DecisionDemographicProfiles(1));
  EXPECT_EQ(cell.pension_weight, &d.DecisionDemographicProfiles(2));
  EXPECT_EQ(cell.scaled_equivalence, ax.cell.cell_scaled_equivalence);
  EXPECT_EQ(cell.switch_flag, 1);
  // This job's next age has no child groups: the adult count is its last column.
  EXPECT_EQ(sv.position_next[static_cast<std::size_t>(StateDimension::kChildren)], 0);
  EXPECT_EQ(cell.next_layout_code, 1);
  const GridLookupSettings lookup = make_grid_lookup_settings(o, j.settings, 0, 0);
  const DecisionValueInputs in = make_decision_value_inputs(ctx, cell, &ax.next_values, axes.next,
                                                            &lookup);
  EXPECT_EQ(in.death_probability, 0.02);
  EXPECT_EQ(in.pension_weight, 11.0);
  EXPECT_EQ(in.adult_column, ctx.layout.next_count);
  // With child groups at the next age they close the state vector and the
  // adult count sits before them.
  ax.layout.position_next[static_cast<std::size_t>(StateDimension::kChildren)] =
      ctx.layout.next_count;
  const DecisionValueCell with_children = make_decision_value_cell(ax, ctx, 1);
  EXPECT_EQ(with_children.next_layout_code, 2);
  ASSERT_GE(lookup.child_group_count, 1);
  EXPECT_EQ(make_decision_value_inputs(ctx, with_children, &ax.next_values, axes.next, &lookup)
                .adult_column,
            ctx.layout.next_count - lookup.child_group_count);
  // Without a price of pot units from the job load a job with pension pots
  // cannot make the context.
  j.settings.pension_scale_value = 0.0;
  o.ModelOptions(26) = 1;  // personal pension pots
  try {
    make_decision_context(ax, axes, child_ages, ctx);
    ADD_FAILURE() << "no stop without a pot price";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.lines().back(), "a positive price was expected by the decision evaluation");
  }
}

// What the cell's sources change in the evaluation of a real cell's point,
// against the rules by hand: the year's wage level scales earnings; the pot
// price turns personal contributions into pot units; the contribution class
// picks its exclusion option; a contributor who stops pays the status cost.
TEST(DecisionChain, TheCellsSourcesChangeItsEvaluationAsTheRulesSay) {
  ChainJob job;
  Job& j = job.t.job;
  JobOptions& o = job.t.options();
  AgeExpectations ax;
  AgeAxes axes;
  prepare_age_expectations(j, job.settings, job.grid, 1, ax, axes);
  set_first_cell_state(job, ax, axes);
  ValueFunctionLink link;
  link.values.resize(job.grid.points_per_age(2), 1);
  const DiscExpInputs in{j, job.settings, job.derived, axes.next, link,
                         next_continuous_points(ax, axes)};
  int int_length = 0, real_length = 0;
  DISC_EXP(in, ax, 0.0, int_length, real_length);
  // A cell before take-up (this job sets no pension ages, so its cells count
  // as past them); personal pensions open to every earner, by rate class.
  ax.channels.pension_take_up.cell_value = 0;
  o.ModelOptions(26) = 1;
  o.PensionOptions(32) = 0, o.PensionOptions(33) = 1e9, o.PensionOptions(29) = 0;
  o.PensionOptions(14) = 1, o.PensionOptions(115) = 1;  // class 3 is excluded
  o.PensionOptions(20) = 1, o.PensionOptions(43) = 2.5;  // the cost of a status change
  struct Result {
    double earnings, pp_total, status_cost;
    int exclusion;
  };
  auto evaluate = [&](double year_level, double pot_price, int rate_class, int contributing,
                      double rate) {
    j.derived.MacroYearSeries(7).fill(year_level);
    j.settings.pension_scale_value = pot_price;
    ax.channels.contribution_rate.cell_value = rate_class;
    ax.channels.pension_participation.cell_value = contributing;
    DecisionContext ctx(j);
    std::vector<int> child_ages;
    make_decision_context(ax, axes, child_ages, ctx);
    ctx.tax_routine = linear_tax_routine;
    DecisionWork w;
    w.reserve(int_length, real_length, ctx.run.max_points, ctx.layout.next_count, 20);
    w.int_state.fill(0);
    w.real_state.fill(0.0);
    const int v = ctx.layout.now.wage > 0 ? 3 : 1;
    w.int_state(int_slot::kStateCount) = v;
    for (int k = 1; k <= v; ++k) {
      const GridAxisRecord& a = axes.current[static_cast<std::size_t>(k - 1)];
      w.real_state(real_slot::kState + k - 1) = 0.5 * (a.lower + a.upper);
    }
    w.int_state(int_slot::kEmployment1) = 1;
    w.int_state(int_slot::kUnemploymentPass) = 1;
    w.int_state(int_slot::kContributionRegime) = 1;
    w.real_state(real_slot::kHours) = 37.5;
    w.real_state(real_slot::kEarningsFactor1) = 37.5;
    w.real_state(real_slot::kCompanionRate) = 0.03;
    w.real_state(real_slot::kFixedA) = rate;
    int status = 0;
    const double consumption[1] = {0.0};
    EXPECTATIONS_ADJUST(ctx, 1, consumption, w, 1, 0, 0, 0, status);
    EXPECT_EQ(status, 0);
    return Result{w.ev.earnings1, w.ev.pp_total, w.real_state(real_slot::kStatusChangeCost),
                  w.ev.exclusion};
  };
  const Result base = evaluate(1.0, 1.0, 1, 0, 0.05);
  ASSERT_GT(base.earnings, 0.0);
  EXPECT_NEAR(base.pp_total, 0.08 * base.earnings, 1e-9 * base.earnings);
  EXPECT_EQ(base.exclusion, 0);
  EXPECT_EQ(base.status_cost, 2.5);  // a non-contributor starts
  const Result richer_year = evaluate(1.25, 1.0, 1, 0, 0.05);
  EXPECT_NEAR(richer_year.earnings, 1.25 * base.earnings, 1e-12 * base.earnings);
  const Result priced = evaluate(1.0, 13.5, 1, 0, 0.05);
  EXPECT_NEAR(priced.pp_total, 0.08 * base.earnings / 13.5, 1e-9 * base.earnings);
  EXPECT_EQ(evaluate(1.0, 1.0, 3, 0, 0.05).exclusion, 1);
  EXPECT_EQ(evaluate(1.0, 1.0, 1, 1, 0.0).status_cost, 2.5);  // a contributor stops
  EXPECT_EQ(evaluate(1.0, 1.0, 1, 0, 0.0).status_cost, 0.0);  // a non-contributor stays out
  EXPECT_EQ(evaluate(1.0, 1.0, 1, 1, 0.05).status_cost, 0.0);  // a contributor goes on
  ax.next_values.release();
}

}  // namespace
