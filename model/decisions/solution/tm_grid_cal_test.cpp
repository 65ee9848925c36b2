// The per-age solver on a small real job: every row of an age filled, the
// same bits at 1 and 8 threads, skipped points at -999, the value check, and
// the cake-eating problem whose solution is known in closed form, and the
// cell's rate class, contributing indicator and pension status in the
// solved decisions.

#include "decisions/solution/tm_grid_cal.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "decisions/solution/solve_life_cycle_model.h"
#include "decisions/solution/solver_test_job.h"
#include "core/nint.h"
#include "core/text.h"
#include "numerics/age_year_pension_ages.h"
#include "testing/fatal_lines.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

GridResultMatrix solve_on_threads(SolverTestJob& job, int age_index, int threads,
                                  std::int64_t& first_row, std::int64_t& end_row) {
  omp_set_num_threads(threads);
  const ValueFunctionLink link = job.link_of(age_index + 1);
  GridResultMatrix r = job.solve_age(age_index, link, first_row, end_row);
  omp_set_num_threads(8);
  return r;
}

bool same_bits(const GridResultMatrix& a, const GridResultMatrix& b) {
  return a.values.extent(1) == b.values.extent(1) && a.values.extent(2) == b.values.extent(2) &&
         std::memcmp(a.values.data(), b.values.data(),
                     static_cast<std::size_t>(a.values.size()) * sizeof(double)) == 0;
}

// Working ages (with the wage states and the couple cells), the first
// retired age and the last age.
TEST(TmGridCal, EveryAgeFillsItsRowsTheSameOnOneAndEightThreads) {
  SolverTestJob job;
  const StateGrid& g = job.job().state_grid;
  for (int age_index = g.age_count(); age_index >= 1; --age_index) {
    SCOPED_TRACE("age index " + std::to_string(age_index));
    std::int64_t first1 = -1, end1 = -1, first8 = -1, end8 = -1;
    const GridResultMatrix one = solve_on_threads(job, age_index, 1, first1, end1);
    const GridResultMatrix eight = solve_on_threads(job, age_index, 8, first8, end8);
    EXPECT_EQ(first1, 0);
    EXPECT_EQ(end1, g.points_per_age(age_index));
    EXPECT_EQ(first8, first1);
    EXPECT_EQ(end8, end1);
    EXPECT_TRUE(same_bits(one, eight));
    int valued = 0;
    for (std::int64_t row = 1; row <= one.point_count(); ++row) {
      const double v = one.values(row, 1);
      ASSERT_TRUE(std::isfinite(v)) << row;
      ASSERT_TRUE(v > 0.0 || v == -999.0) << row << " " << v;
      valued += v > 0.0;
      if (v > 0.0) {
        EXPECT_GE(one.values(row, 2), 0.0) << row;
      }
    }
    EXPECT_GT(valued, 0);
  }
}

// The whole solution of the small job, through its slice files: the same
// bytes at 1 and 8 threads, and with the cells of every age prepared one at a
// time (one parallel loop per cell) instead of all at once (one loop over
// the lines of all cells).
TEST(TmGridCal, SliceFilesHoldTheSameBytesAtOneAndEightThreadsAndInBatchesOfOneCell) {
  const struct {
    int threads;
    std::int64_t prepared_memory;
  } runs[] = {{1, kPreparedCellsMemory}, {8, kPreparedCellsMemory}, {8, 1}};
  std::vector<std::map<std::string, std::string>> files;
  for (const auto& run : runs) {
    SCOPED_TRACE(format("%d threads, %lld bytes", run.threads,
                        static_cast<long long>(run.prepared_memory)));
    SolverTestJob job;
    TempRoot root;
    job.t.run.grids_directory = root.path() / "grids";
    std::filesystem::create_directories(root.path() / "grids");
    job.job().settings.save_grids_flag = 1;
    job.options().GridOptions(6) = 2;   // two slices of two ages
    job.options().GridOptions(19) = 1;  // stream form
    job.services->system_memory = [] { return std::optional<SystemMemory>{}; };
    job.services->prepared_cells_memory = run.prepared_memory;
    {
      ScopedThreadCount threads(run.threads);
      solve_life_cycle_model(job.job());
    }
    std::map<std::string, std::string> bytes;
    for (const auto& entry : std::filesystem::directory_iterator(root.path() / "grids"))
      bytes[entry.path().filename().string()] = root.read_file("grids" / entry.path().filename());
    files.push_back(bytes);
  }
  ASSERT_TRUE(files[0].count("1.uft") && files[0].count("2.uft")) << files[0].size();
  EXPECT_GT(files[0]["1.uft"].size(), 1000u);
  EXPECT_TRUE(files[1] == files[0]);
  EXPECT_TRUE(files[2] == files[0]);
}

TEST(TmGridCal, TheValueCheckStopsOnValuesThatAreNotNumbersInEveryForm) {
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  const struct {
    double gamma;
    double value;
    bool exempt;  // PensionOptions 17 on
    bool stops;
    int level;
  } cases[] = {
      {1.5, 2.0, false, false, 0},     {1.5, 5e-8, false, false, 1},
      {1.5, 5e-9, false, false, 2},    {1.5, 0.0, false, false, 3},
      {1.5, -0.5, false, true, 0},     {1.5, -0.5, true, false, 0},
      {1.5, -999.0, true, false, 0},   {1.5, nan, false, true, 0},
      {1.5, nan, true, true, 0},       {1.5, inf, false, true, 0},
      {1.0, -0.5, false, false, 0},    {1.0, 0.0, false, false, 0},
      {1.0, nan, false, true, 0},      {1.0, -inf, false, true, 0},
  };
  for (const auto& k : cases) {
    SolverTestJob job;
    job.options().ModelOptions(1) = k.gamma;
    job.options().PensionOptions(17) = k.exempt ? 1 : 0;
    GridResultMatrix r;
    r.values.resize(3, 2);
    r.values.fill(1.0);
    r.values(2, 1) = k.value;
    bool stopped = false;
    try {
      check_age_values(job.job(), r, 0, 3, 21);
    } catch (const FatalStop& stop) {
      stopped = true;
      EXPECT_EQ(stop.lines().front(), "problem in evaluation of value function");
    }
    EXPECT_EQ(stopped, k.stops) << k.gamma << " " << k.value << " " << k.exempt;
    if (!k.stops) {
      EXPECT_EQ(job.job().settings.value_accuracy_level, k.level) << k.gamma << " " << k.value;
    }
  }
}

// The missing-value marker of the employment layers: a single adult's rows
// of the layers in which a partner has no offer stay without a value, so the
// marker passes at working ages whenever wage offers are modelled, with or
// without self-employment; past the working ages, or without the layers, it
// stops the run as any other negative value does.
TEST(TmGridCal, TheValueCheckLetsTheLayersMissingValuePassAtWorkingAges) {
  const struct {
    int age;
    bool offers;          // EmploymentOptions 3 (and 4)
    bool self_employment; // SelfEmploymentOptions 1 and 3
    bool stops;
  } cases[] = {
      {40, true, false, false}, {40, true, true, false}, {40, false, true, false},
      {40, false, false, true}, {71, true, false, true},
  };
  for (const auto& k : cases) {
    SolverTestJob job;
    JobOptions& o = job.options();
    o.ModelOptions(1) = 1.5;
    o.ModelOptions(5) = 70;
    o.EmploymentOptions(3) = k.offers ? 1 : 0;
    o.EmploymentOptions(4) = k.offers ? 1 : 0;
    o.SelfEmploymentOptions(1) = k.self_employment ? 1 : 0;
    o.SelfEmploymentOptions(3) = k.self_employment ? 1 : 0;
    GridResultMatrix r;
    r.values.resize(4, 2);
    r.values.fill(1.0);
    r.values(2, 1) = -999.0;
    bool stopped = false;
    try {
      check_age_values(job.job(), r, 0, 4, k.age);
    } catch (const FatalStop& stop) {
      stopped = true;
      EXPECT_EQ(stop.lines().front(), "problem in evaluation of value function");
    }
    EXPECT_EQ(stopped, k.stops) << k.age << " " << k.offers << " " << k.self_employment;
  }
}

}  // namespace

namespace {

// Cake eating: a single adult past the working ages with wealth alone, no
// income (a return factor of 1 and nothing taxed), power utility of
// consumption only, a death probability q and a bequest weight h (no
// shifter). The value of the recursion
// V = (c^rho + beta [(1 - q) V'(W - c)^rho + h q (W - c)^rho])^(1/rho) is
// linear in wealth, V_t = a_t W, so the linear wealth axis interpolates it
// exactly. With B_t = beta [(1 - q) a_{t+1}^rho + h q] before the last age and
// B_T = beta h at it, consumption is c_t = W k_t / (1 + k_t) with
// k_t = B_t^(1/(rho - 1)) and a_t = (k_t^rho + B_t)^(1/rho) / (1 + k_t); without
// a bequest weight everything is eaten at the last age (a_T = 1).
struct CakeEating {
  static constexpr double kWealthFloor = 10.0;
  SolverTestJob job{60, 61, 59};
  double beta = 0.95, gamma = 2.0, q = 0.0, h = 0.0;

  CakeEating(double death_probability, double bequest_weight)
      : q(death_probability), h(bequest_weight) {
    JobOptions& o = job.options();
    o.ModelOptions(18) = 0;
    o.ModelOptions(1) = gamma, o.ModelOptions(2) = beta;
    o.ModelOptions(9) = 0.0, o.ModelOptions(13) = 0.0;  // no leisure, no time term
    o.ModelOptions(36) = h;
    o.ExpectationOptions(1) = 1.0;
    job.job().derived.DecisionDemographicProfiles(1).fill(q);
    // Wealth from 10: at no wealth the unit is held to the floor consumption,
    // which the closed form does not know.
    o.schedules.column11.fill(kWealthFloor);
    job.job().state_grid = build_state_grid(job.job(), state_grid_derived_inputs(job.job()));
  }
  double rho() const { return 1.0 - gamma; }
  double share_eaten(double B) const {
    const double k = std::pow(B, 1.0 / (rho() - 1.0));
    return k / (1.0 + k);
  }
  double value_factor(double B) const {
    const double k = std::pow(B, 1.0 / (rho() - 1.0));
    return std::pow(std::pow(k, rho()) + B, 1.0 / rho()) / (1.0 + k);
  }
  double share_eaten_last() const { return h > 0.0 ? share_eaten(beta * h) : 1.0; }
  double value_factor_last() const { return h > 0.0 ? value_factor(beta * h) : 1.0; }
  double weight_before_last() const {
    return beta * ((1.0 - q) * std::pow(value_factor_last(), rho()) + h * q);
  }
};

TEST(TmGridCal, CakeEatingConsumptionAndValueAtTheLastTwoAges) {
  const struct {
    double q, h;
  } cases[] = {{0.0, 0.0}, {0.04, 0.0}, {0.04, 0.5}, {0.0, 0.5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(format("q %g, h %g", k.q, k.h));
    CakeEating cake(k.q, k.h);
    const StateGrid& g = cake.job.job().state_grid;
    ASSERT_EQ(g.active_dimension_count(1), 1);
    ASSERT_EQ(g.active_dimension_count(2), 1);
    std::int64_t first = 0, end = 0;
    const GridResultMatrix last = cake.job.solve_age(2, cake.job.link_of(3), first, end);
    ValueFunctionLink link;
    link.values.resize(last.point_count(), 1);
    for (std::int64_t p = 1; p <= last.point_count(); ++p) link.values(p, 1) = last.values(p, 1);
    const GridResultMatrix before = cake.job.solve_age(1, link, first, end);

    const std::vector<GridAxisRecord> axes_last = active_axes_of_age(g, 2);
    const std::vector<GridAxisRecord> axes_before = active_axes_of_age(g, 1);
    auto wealth = [](const GridAxisRecord& a, std::int64_t p) {
      return a.lower + static_cast<double>(p - 1) * (a.upper - a.lower) / (a.count - 1);
    };
    int compared = 0;
    for (std::int64_t p = 1; p <= last.point_count(); ++p) {
      const double W = wealth(axes_last[0], p);
      if (W < 1.0) continue;
      const double c = cake.share_eaten_last() * W;
      EXPECT_NEAR(last.values(p, 2), c, 5e-4 * c) << "last age, wealth " << W;
      EXPECT_NEAR(last.values(p, 1), cake.value_factor_last() * W, 1e-6 * W)
          << "last age, wealth " << W;
      ++compared;
    }
    const double B = cake.weight_before_last();
    for (std::int64_t p = 1; p <= before.point_count(); ++p) {
      const double W = wealth(axes_before[0], p);
      const double c = cake.share_eaten(B) * W;
      if (W - c < CakeEating::kWealthFloor) continue;  // the floor binds
      EXPECT_NEAR(before.values(p, 2), c, 5e-4 * c) << "age before, wealth " << W;
      EXPECT_NEAR(before.values(p, 1), cake.value_factor(B) * W, 1e-6 * W)
          << "age before, wealth " << W;
      ++compared;
    }
    EXPECT_GT(compared, 4);
  }
}

}  // namespace

namespace {

// A single adult's occupational pension axis past its maximum point: those
// points cannot occur at working ages, and every column of their rows keeps
// the missing marker, while the points below it are solved.
TEST(TmGridCal, PointsThatCannotOccurHoldTheMissingMarkerInEveryColumn) {
  SolverTestJob job;
  JobOptions& o = job.options();
  o.ModelOptions(11) = 1;          // occupational pensions: an axis of their own
  o.PensionOptions(17) = 1;        // a single adult's pension has a maximum point
  o.StatePensionOptions(23) = 8;   // linear axis: points from digit 5 on cannot occur
  o.ModelOptions(18) = 0;          // single adults
  o.ExpectationOptions(22) = 0.5;  // the blend of pensions over expected adults
  job.job().state_grid = build_state_grid(job.job(), state_grid_derived_inputs(job.job()));
  std::int64_t first = 0, end = 0;
  const GridResultMatrix r = solve_on_threads(job, 1, 8, first, end);
  const StateGrid& g = job.job().state_grid;
  const int op = grid_state_positions(g, 1)[static_cast<std::size_t>(StateDimension::kOccupationalPension)];
  ASSERT_GT(op, 0);
  const std::vector<GridAxisRecord> axes = active_axes_of_age(g, 1);
  std::int64_t below = 1;
  for (int k = 1; k < op; ++k) below *= nint64(axes[static_cast<std::size_t>(k - 1)].count);
  const std::int64_t op_points = nint64(axes[static_cast<std::size_t>(op - 1)].count);
  int missing = 0, valued = 0;
  for (std::int64_t row = 1; row <= r.point_count(); ++row) {
    const std::int64_t digit = ((row - 1) / below) % op_points;
    EXPECT_EQ(r.values(row, 1) == -999.0, digit >= 5) << row;
    if (r.values(row, 1) == -999.0) {
      ++missing;
      for (int col = 1; col <= r.column_count(); ++col) EXPECT_EQ(r.values(row, col), -999.0);
    } else {
      ++valued;
    }
  }
  EXPECT_GT(missing, 0);
  EXPECT_GT(valued, 0);
}

}  // namespace

namespace {

// The largest earnings of adult 1 that any tax call of a solve saw.
std::mutex earnings_mutex;
double largest_earnings = 0.0;
void recording_tax_routine(const int* a, const int* b, const int* c, const double* inputs,
                           const int* d, const double* e, const int* f, const double* g,
                           double* outputs, const int* output_count) {
  {
    std::lock_guard<std::mutex> lock(earnings_mutex);
    largest_earnings = std::max(largest_earnings, inputs[2]);
  }
  linear_tax_routine(a, b, c, inputs, d, e, f, g, outputs, output_count);
}

// The wage level of the year reaches the solve: every wage of the working
// age is the year's level times what it is at level 1, so the largest
// earnings the solve taxes scale by the level, and the solved values move.
// Health modelled but a state only after 50 changes nothing at 20: the
// cell's health 1 is no health, so a health bound of 0 (no offer and no work
// above health 0) neither closes work nor empties the layers of those
// without an offer, whose no-offer risk the out-turns of 19 still carry.
TEST(TmGridCal, HealthThatIsNoStateOfTheAgeLimitsNeitherWorkNorTheLayers) {
  auto solve = [](double health_modelled) {
    SolverTestJob job;
    JobOptions& o = job.options();
    o.EmploymentOptions(3) = 1;  // wage offers: the layer of those without one
    o.ModelOptions(45) = health_modelled;
    o.HealthOptions(7) = 50, o.HealthOptions(12) = 0, o.HealthOptions(15) = 1;
    job.job().health_pair_table.resize(1, 2);
    job.job().health_pair_table.fill(1.0);
    LabourMarketRates& rates = job.job().derived.LabourMarketRateProfiles;
    for (Vec1<double>* rate :
         {&rates.FinancialAgeUnemploymentRatesA, &rates.SecondFinancialAgeUnemploymentRatesA}) {
      rate->resize(10);
      rate->fill(0.1);
    }
    job.job().state_grid = build_state_grid(job.job(), state_grid_derived_inputs(job.job()));
    std::int64_t first = 0, end = 0;
    return job.solve_age(1, job.link_of(2), first, end);
  };
  const GridResultMatrix without = solve(0.0), with = solve(1.0);
  ASSERT_EQ(with.values.extent(1), without.values.extent(1));
  ASSERT_EQ(with.values.extent(2), without.values.extent(2));
  int valued = 0;
  for (std::int64_t row = 1; row <= with.values.extent(1); ++row)
    for (std::int64_t col = 1; col <= with.values.extent(2); ++col) {
      ASSERT_EQ(with.values(row, col), without.values(row, col)) << row << " " << col;
      valued += col == 1 && without.values(row, col) != -999.0;
    }
  EXPECT_EQ(valued, without.values.extent(1));  // every row of both layers has a value
}

// Health a state at every age, in one health state that limits nothing (no
// offer or work bound below it, its wage factor 1, the caps by state left
// unset and not in use): the solved values of an age are those without health.
TEST(TmGridCal, HealthAStateThatChangesNothingLeavesTheSolvedAgeAsWithout) {
  auto solve = [](double health_modelled) {
    SolverTestJob job;
    JobOptions& o = job.options();
    o.EmploymentOptions(3) = 1;
    o.ModelOptions(45) = health_modelled;
    o.HealthOptions(1) = 1;
    o.HealthOptions(3) = 1, o.HealthOptions(7) = 50, o.HealthOptions(12) = 1;
    o.HealthOptions(61) = 1;  // the one state's transition multiplier
    Job& j = job.job();
    j.health_pair_table.resize(1, 2);
    j.health_pair_table.fill(1.0);
    j.settings.hl2_first_column = 2000, j.settings.hl2_last_column = 2050;
    j.settings.hl3_first_column = 2000, j.settings.hl3_last_column = 2050;
    DerivedParameters& d = j.derived;
    constexpr int kAges = 100;
    d.HealthWageProfile.resize(kAges, 1, 2);
    d.HealthWageProfile.fill(1.0);
    d.HealthTransitionFirstTable.resize(kAges, 1, 3, 3);
    d.HealthTransitionFirstTable.fill(1.0);
    d.HealthTransitionSecondTable.resize(kAges, 1, 1, 2, 3);
    d.HealthTransitionSecondTable.fill(1.0);
    LabourMarketRates& rates = d.LabourMarketRateProfiles;
    for (Vec1<double>* rate :
         {&rates.FinancialAgeUnemploymentRatesA, &rates.SecondFinancialAgeUnemploymentRatesA}) {
      rate->resize(10);
      rate->fill(0.1);
    }
    for (Array2<double>* rate :
         {&rates.HealthStateAgeUnemploymentRates, &rates.SecondHealthStateAgeUnemploymentRates}) {
      rate->resize(10, 1);
      rate->fill(0.1);
    }
    j.state_grid = build_state_grid(j, state_grid_derived_inputs(j));
    std::int64_t first = 0, end = 0;
    return job.solve_age(1, job.link_of(2), first, end);
  };
  const GridResultMatrix without = solve(0.0), with = solve(1.0);
  ASSERT_EQ(with.values.extent(1), without.values.extent(1));
  ASSERT_EQ(with.values.extent(2), without.values.extent(2));
  int working = 0;
  for (std::int64_t row = 1; row <= without.values.extent(1); ++row)
    working += without.values(row, 1) != -999.0;
  EXPECT_GT(working, 0);
  for (std::int64_t row = 1; row <= with.values.extent(1); ++row)
    for (std::int64_t col = 1; col <= with.values.extent(2); ++col)
      ASSERT_EQ(with.values(row, col), without.values(row, col)) << row << " " << col;
}

TEST(TmGridCal, TheYearsWageLevelScalesTheEarningsOfASolvedAge) {
  auto solve = [](double level, double& earnings) {
    SolverTestJob job;
    job.services->tax_routine = recording_tax_routine;
    job.job().derived.MacroYearSeries(7).fill(level);
    largest_earnings = 0.0;
    std::int64_t first = 0, end = 0;
    const GridResultMatrix r = job.solve_age(1, job.link_of(2), first, end);
    earnings = largest_earnings;
    return r;
  };
  double at_one = 0.0, at_level = 0.0;
  const GridResultMatrix one = solve(1.0, at_one);
  const GridResultMatrix higher = solve(1.25, at_level);
  ASSERT_GT(at_one, 0.0);
  EXPECT_NEAR(at_level, 1.25 * at_one, 1e-12 * at_one);
  int higher_values = 0, lower_values = 0;
  for (std::int64_t row = 1; row <= one.point_count(); ++row) {
    higher_values += higher.values(row, 1) > one.values(row, 1);
    lower_values += higher.values(row, 1) < one.values(row, 1) * (1.0 - 1e-9);
  }
  EXPECT_GT(higher_values, 0);
  EXPECT_EQ(lower_values, 0);
}

}  // namespace

namespace {

// The digit of dimension `position` in row `row` of an age's points (the
// first dimension runs fastest), and the coordinate it stands for.
double coordinate_of(const std::vector<GridAxisRecord>& axes, int position, std::int64_t row) {
  std::int64_t below = 1;
  for (int k = 1; k < position; ++k) below *= nint64(axes[static_cast<std::size_t>(k - 1)].count);
  const GridAxisRecord& a = axes[static_cast<std::size_t>(position - 1)];
  const std::int64_t digit = ((row - 1) / below) % nint64(a.count);
  return a.count > 1 ? a.lower + static_cast<double>(digit) * (a.upper - a.lower) / (a.count - 1)
                     : a.lower;
}

// Personal pensions by rate class (three classes at 2, 4 and 6 %) with the
// contributing indicator as a state, solved at the first working age. The
// rate is not chosen (only the class's rate or, with the zero-rate trial,
// nothing), so the stored rate of a point is 0 or its class's rate.
struct PensionClassJob {
  SolverTestJob job;
  int class_position = 0, contributing_position = 0;

  PensionClassJob(double status_cost, bool zero_rate_trial) {
    JobOptions& o = job.options();
    o.ModelOptions(26) = 1;  // personal pension pots
    o.StatePensionOptions(21) = 2, o.StatePensionOptions(22) = 3, o.PensionOptions(39) = 50;
    o.PensionOptions(11) = 1, o.PensionOptions(12) = zero_rate_trial ? 1 : 0;
    o.PensionOptions(14) = 1, o.PensionOptions(51) = 3;
    o.PensionOptions(52) = 0.02, o.PensionOptions(53) = 0.04, o.PensionOptions(54) = 0.06;
    o.PensionOptions(32) = 0, o.PensionOptions(33) = 1e9;  // every earner may contribute
    o.PolicyParameters(59) = 1;  // also past take-up (this job's cells are past it)
    o.PensionOptions(20) = 1, o.PensionOptions(43) = status_cost;
    job.job().state_grid = build_state_grid(job.job(), state_grid_derived_inputs(job.job()));
    const StatePositions at = grid_state_positions(job.job().state_grid, 1);
    class_position = at[static_cast<std::size_t>(StateDimension::kContributionRate)];
    contributing_position = at[static_cast<std::size_t>(StateDimension::kPensionParticipation)];
  }
  GridResultMatrix solve() {
    std::int64_t first = 0, end = 0;
    return job.solve_age(1, job.link_of(2), first, end);
  }
  std::vector<GridAxisRecord> axes() const { return active_axes_of_age(job.t.job.state_grid, 1); }
};

double rate_of(const GridResultMatrix& r, std::int64_t row) {
  return r.values(row, r.columns.column(SolutionVector::kContribution));
}

// The class of the cell picks its rate, PensionOptions 51 + class (not
// element 51, the number of classes); the same bits on one thread.
TEST(TmGridCal, EachRateClassContributesAtItsOwnRate) {
  PensionClassJob pc(0.0, false);
  ASSERT_GT(pc.class_position, 0);
  const GridResultMatrix r = pc.solve();
  {
    ScopedThreadCount serial(1);
    EXPECT_TRUE(same_bits(pc.solve(), r));
  }
  const std::vector<GridAxisRecord> axes = pc.axes();
  int contributing[4] = {0, 0, 0, 0};
  for (std::int64_t row = 1; row <= r.point_count(); ++row) {
    const int k = nint(coordinate_of(axes, pc.class_position, row));
    ASSERT_GE(k, 1);
    ASSERT_LE(k, 3);
    const double A = rate_of(r, row);
    if (A == 0.0) continue;  // a point whose best option earns nothing
    EXPECT_EQ(A, 0.02 * k) << row;
    ++contributing[k];
  }
  for (int k = 1; k <= 3; ++k) EXPECT_GT(contributing[k], 0) << k;
}

// The cost of a change of contribution status (PensionOptions 43) falls on
// a non-contributor who starts; a contributor who goes on pays nothing, and
// stopping is the zero-rate trial, in which nobody contributes and nothing
// is charged. So with the cost, a contributor's cells solve exactly as
// without it; a non-contributor's keep every point that stayed out and lose
// value where it started.
TEST(TmGridCal, TheCostOfStartingFallsOnNonContributorsOnly) {
  PensionClassJob free(0.0, true), costly(0.2, true);
  ASSERT_GT(free.contributing_position, 0);
  const GridResultMatrix a = free.solve(), b = costly.solve();
  const std::vector<GridAxisRecord> axes = free.axes();
  int started = 0, deterred = 0;
  for (std::int64_t row = 1; row <= a.point_count(); ++row) {
    const bool contributor = coordinate_of(axes, free.contributing_position, row) > 0.5;
    const bool starts = !contributor && rate_of(a, row) > 0.0;
    if (!starts) {
      for (int col = 1; col <= a.column_count(); ++col)
        ASSERT_EQ(b.values(row, col), a.values(row, col)) << row << " " << col;
      continue;
    }
    ++started;
    EXPECT_LT(b.values(row, 1), a.values(row, 1)) << row;
    deterred += rate_of(b, row) == 0.0;
  }
  EXPECT_GT(started, 0);
  EXPECT_GT(deterred, 0);
}

// Rate classes as a state without pots, so that a class changes nothing but
// the next age's class. Review variant 2 moves every class into class 3
// (PensionOptions 83 = 1, 65..67 = 0, 0, 1), variant 4 reviews nobody. The
// earnings band of the next wage picks the variant: below PensionOptions 64
// (times the year index) variant 2, above 64 and 70 variant 4. So a class-1
// cell solves as the class-3 cell in band 2, and as without reviews in band 4.
TEST(TmGridCal, TheEarningsBandPicksTheReviewOfTheNextClass) {
  auto solve = [](double review, double band_limit) {
    SolverTestJob job;
    JobOptions& o = job.options();
    o.PensionOptions(14) = 1, o.PensionOptions(51) = 3;
    o.PensionOptions(83) = review;
    o.PensionOptions(65) = 0, o.PensionOptions(66) = 0, o.PensionOptions(67) = 1;
    o.PensionOptions(64) = band_limit, o.PensionOptions(70) = band_limit;
    job.job().state_grid = build_state_grid(job.job(), state_grid_derived_inputs(job.job()));
    std::int64_t first = 0, end = 0;
    return job.solve_age(1, job.link_of(2), first, end);
  };
  SolverTestJob shape;
  shape.options().PensionOptions(14) = 1, shape.options().PensionOptions(51) = 3;
  shape.job().state_grid =
      build_state_grid(shape.job(), state_grid_derived_inputs(shape.job()));
  const int position = grid_state_positions(
      shape.job().state_grid, 1)[static_cast<std::size_t>(StateDimension::kContributionRate)];
  ASSERT_GT(position, 0);
  const std::vector<GridAxisRecord> axes = active_axes_of_age(shape.job().state_grid, 1);
  std::int64_t stride = 1;
  for (int k = 1; k < position; ++k) stride *= nint64(axes[static_cast<std::size_t>(k - 1)].count);

  const GridResultMatrix band2 = solve(1.0, 1e9), band4 = solve(1.0, -1e9), none = solve(0.0, 1e9);
  int compared = 0, moved = 0;
  for (std::int64_t row = 1; row <= none.point_count(); ++row) {
    if (coordinate_of(axes, position, row) != 1.0) continue;
    const std::int64_t class3 = row + 2 * stride;
    ASSERT_EQ(coordinate_of(axes, position, class3), 3.0);
    for (int col = 1; col <= 2; ++col) {
      EXPECT_EQ(band2.values(row, col), band2.values(class3, col)) << row << " " << col;
      EXPECT_EQ(band4.values(row, col), none.values(row, col)) << row << " " << col;
    }
    moved += band2.values(row, 1) != none.values(row, 1);
    ++compared;
  }
  EXPECT_GT(compared, 0);
  EXPECT_GT(moved, 0);
}

// The band is tested on next period's wage: the wage nodes (0.5 to 20 here)
// times next year's wage level. With this year's level 1 and next year's 100,
// limits of 30 lie above every wage at this year's level and below every wage
// at next year's, so every point crosses them: each class-1 cell solves as
// without reviews (band 4), not as the class-3 cell (band 2).
TEST(TmGridCal, TheEarningsBandIsTestedOnNextYearsWageLevel) {
  auto solve = [](double review, double band_limit) {
    SolverTestJob job;
    JobOptions& o = job.options();
    o.PensionOptions(14) = 1, o.PensionOptions(51) = 3;
    o.PensionOptions(83) = review;
    o.PensionOptions(65) = 0, o.PensionOptions(66) = 0, o.PensionOptions(67) = 1;
    o.PensionOptions(64) = band_limit, o.PensionOptions(70) = band_limit;
    Job& j = job.job();
    std::int32_t age = 0, year = 0;
    derive_age_year_and_pension_ages(j, 1, 1.0, age, year);
    Vec1<double>& level = j.derived.MacroYearSeries(7);
    for (std::int64_t k = 1; k <= level.size(); ++k)
      level(k) = j.derived.first_series_year + k - 1 > year ? 100.0 : 1.0;
    j.state_grid = build_state_grid(j, state_grid_derived_inputs(j));
    std::int64_t first = 0, end = 0;
    return job.solve_age(1, job.link_of(2), first, end);
  };
  SolverTestJob shape;
  shape.options().PensionOptions(14) = 1, shape.options().PensionOptions(51) = 3;
  shape.job().state_grid = build_state_grid(shape.job(), state_grid_derived_inputs(shape.job()));
  const int position = grid_state_positions(
      shape.job().state_grid, 1)[static_cast<std::size_t>(StateDimension::kContributionRate)];
  ASSERT_GT(position, 0);
  const std::vector<GridAxisRecord> axes = active_axes_of_age(shape.job().state_grid, 1);
  std::int64_t stride = 1;
  for (int k = 1; k < position; ++k) stride *= nint64(axes[static_cast<std::size_t>(k - 1)].count);

  const GridResultMatrix crossed = solve(1.0, 30.0), none = solve(0.0, 30.0);
  int compared = 0, unlike_class3 = 0;
  for (std::int64_t row = 1; row <= none.point_count(); ++row) {
    if (coordinate_of(axes, position, row) != 1.0) continue;
    for (int col = 1; col <= 2; ++col)
      EXPECT_EQ(crossed.values(row, col), none.values(row, col)) << row << " " << col;
    unlike_class3 += crossed.values(row, 1) != crossed.values(row + 2 * stride, 1);
    ++compared;
  }
  EXPECT_GT(compared, 0);
  EXPECT_GT(unlike_class3, 0);
}

// Net income less adult 1's employee pension contribution (tax input 11),
// as a tax system that pays contributions out of earnings does.
void contribution_paying_routine(const int* a, const int* b, const int* c, const double* inputs,
                                 const int* d, const double* e, const int* f, const double* g,
                                 double* outputs, const int* output_count) {
  linear_tax_routine(a, b, c, inputs, d, e, f, g, outputs, output_count);
  outputs[0] -= inputs[10];
}

// Past the upper age of the contribution-rate state (the latest pension age
// 21 and PolicyParameters 59 at 0.6 give max(21, nint(22 x 0.6)) = 21) a
// cell has no class. Contributions stay allowed (element 59 above 0.5), but
// there is no class rate to pay: age 21 solves as a job without classes and
// without a default rate, where element 51 (the number of classes, 3) would
// otherwise be paid as a rate of 300 %.
TEST(TmGridCal, PastTheRateClassStateNoClassRateIsPaid) {
  auto solve = [](bool by_class) {
    PensionClassJob pc(0.0, false);
    JobOptions& o = pc.job.options();
    o.PensionOptions(14) = by_class ? 1 : 0;
    o.PensionOptions(27) = 0, o.PensionOptions(31) = 0;
    o.PolicyParameters(59) = 0.6;
    JobSettings& s = pc.job.job().settings;
    s.earliest_pension_age = 20, s.latest_pension_age = 21;
    pc.job.services->tax_routine = contribution_paying_routine;
    pc.job.job().state_grid =
        build_state_grid(pc.job.job(), state_grid_derived_inputs(pc.job.job()));
    const StatePositions at = grid_state_positions(pc.job.job().state_grid, 2);
    EXPECT_EQ(at[static_cast<std::size_t>(StateDimension::kContributionRate)], 0);
    std::int64_t first = 0, end = 0;
    return pc.job.solve_age(2, pc.job.link_of(3), first, end);
  };
  const GridResultMatrix classes = solve(true), none = solve(false);
  EXPECT_TRUE(same_bits(classes, none));
}

// A benefit of 3 paid on the pension status (tax input 85, read above the
// pensionable age, which this job has passed). At the last age without a
// bequest the unit eats all it has, so the status adds the benefit to
// consumption at every wealth point.
void status_benefit_routine(const int* a, const int* b, const int* c, const double* inputs,
                            const int* d, const double* e, const int* f, const double* g,
                            double* outputs, const int* output_count) {
  linear_tax_routine(a, b, c, inputs, d, e, f, g, outputs, output_count);
  if (inputs[84] > 0.5) outputs[0] += 3.0;
}

TEST(TmGridCal, ThePensionStatusOfALastAgeCellAddsItsBenefitToConsumption) {
  SolverTestJob job;
  job.options().HealthOptions(4) = 1;              // the pension status is a state
  job.job().settings.earliest_schedule1_age = 22;  // from age 21 on
  job.services->tax_routine = status_benefit_routine;
  job.job().state_grid = build_state_grid(job.job(), state_grid_derived_inputs(job.job()));
  const StateGrid& g = job.job().state_grid;
  const int last = g.age_count();
  const int position =
      grid_state_positions(g, last)[static_cast<std::size_t>(StateDimension::kDlastate)];
  ASSERT_GT(position, 0);
  std::int64_t first = 0, end = 0;
  const GridResultMatrix r = job.solve_age(last, job.link_of(last + 1), first, end);
  const std::vector<GridAxisRecord> axes = active_axes_of_age(g, last);
  // The status digit's stride: rows with and without it differ by it.
  std::int64_t stride = 1;
  for (int k = 1; k < position; ++k) stride *= nint64(axes[static_cast<std::size_t>(k - 1)].count);
  int compared = 0;
  for (std::int64_t row = 1; row <= r.point_count(); ++row) {
    if (coordinate_of(axes, position, row) > 0.5) continue;
    const double without = r.values(row, 2), with = r.values(row + stride, 2);
    if (coordinate_of(axes, 1, row) < 1.0) {
      EXPECT_NEAR(with, 3.0, 1e-6);  // from nothing: the benefit alone
    } else {
      EXPECT_NEAR(with - without, 3.0, 1e-6 * with) << row;
      EXPECT_GT(r.values(row + stride, 1), r.values(row, 1)) << row;
    }
    ++compared;
  }
  EXPECT_GT(compared, 2);
}

}  // namespace

namespace {

// The last age of a single adult with a personal pot who takes it up now
// (the state pension age 99 lies ahead, so nothing is in payment yet), a
// share s of it as a lump sum, untaxed (the rest buys an annuity, which
// pays nothing in this job). The pot is held in units of the job's pot price
// k (the annuity factor the job load derives), so the lump sum of a pot Q is
// Q s k, and with nothing left for later the unit eats it with its wealth:
// c(W, Q) - c(W, 0) = R Q s k, R the return the unit earns on wealth, read
// off the pot-less rows (c(W, 0) = R W). At k = 14 and s = 0.2 a pot of 10
// gives 28, not 2.
TEST(TmGridCal, ALumpSumTakenAtTheLastAgeIsThePotTimesItsPrice) {
  const struct {
    double price, share;
  } cases[] = {{1.0, 1.0}, {14.0, 1.0}, {14.0, 0.2}};
  for (const auto& [price, share] : cases) {
    SCOPED_TRACE(format("pot price %g, lump-sum share %g", price, share));
    SolverTestJob job;
    JobOptions& o = job.options();
    o.ModelOptions(26) = 1;  // personal pension pots, up to 50 at 3 points
    o.StatePensionOptions(21) = 2, o.StatePensionOptions(22) = 3, o.PensionOptions(39) = 50;
    o.PensionOptions(159) = share;
    o.PolicyParameters(84) = 99;  // the state pension age of every cohort
    job.job().settings.pension_scale_value = price;
    job.job().state_grid = build_state_grid(job.job(), state_grid_derived_inputs(job.job()));
    const StateGrid& g = job.job().state_grid;
    const int last = g.age_count();
    const int pot =
        grid_state_positions(g, last)[static_cast<std::size_t>(StateDimension::kPersonalPension)];
    ASSERT_GT(pot, 0);
    const std::vector<GridAxisRecord> axes = active_axes_of_age(g, last);
    std::int64_t stride = 1;
    for (int k = 1; k < pot; ++k) stride *= nint64(axes[static_cast<std::size_t>(k - 1)].count);
    const GridAxisRecord& pots = axes[static_cast<std::size_t>(pot - 1)];
    const double step = (pots.upper - pots.lower) / (pots.count - 1);
    std::int64_t first = 0, end = 0;
    const GridResultMatrix r = job.solve_age(last, job.link_of(last + 1), first, end);
    double R = 0.0;
    for (std::int64_t row = 1; row <= r.point_count() && R == 0.0; ++row)
      if (coordinate_of(axes, pot, row) == 0.0 && coordinate_of(axes, 1, row) > 1.0)
        R = r.values(row, 2) / coordinate_of(axes, 1, row);
    ASSERT_GT(R, 1.0);
    int compared = 0;
    for (std::int64_t row = 1; row <= r.point_count(); ++row) {
      const double Q = coordinate_of(axes, pot, row);
      if (Q == 0.0) continue;
      const std::int64_t without = row - stride * nint64(Q / step);
      ASSERT_EQ(coordinate_of(axes, pot, without), 0.0);
      const double W = coordinate_of(axes, 1, row);
      const double base = W > 1.0 ? r.values(without, 2) : 0.0;  // from nothing: the floor aside
      EXPECT_NEAR(r.values(row, 2) - base, R * Q * share * price, 1e-6 * r.values(row, 2)) << row;
      ++compared;
    }
    EXPECT_GT(compared, 4);
  }
}

}  // namespace

namespace {

// A point's results come from what its own evaluations wrote: with every
// point's stored expectation points not a number when it starts (so that
// anything an earlier point, option or cell left there would change its
// results), every age solves on eight threads to the same bits as on one
// without the NaN, with the rate of contribution fixed by the class and
// with it chosen (so that later trials store only the blocks a move of the
// rate changes).
TEST(TmGridCal, APointReadsNoStoredPointThatItDidNotWrite) {
  struct Case {
    const char* name;
    bool pensions, chosen_rate;
  };
  const Case cases[] = {{"no pensions", false, false},
                        {"the class's rate", true, false},
                        {"a chosen rate", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto solve_all = [&](bool poison, int threads) {
      PensionClassJob pc(0.0, true);
      SolverTestJob& job = pc.job;
      if (!c.pensions) {
        job.options().PensionOptions(11) = 0;
        job.job().state_grid = build_state_grid(job.job(), state_grid_derived_inputs(job.job()));
      }
      if (c.chosen_rate) job.options().PensionOptions(13) = 1, job.options().PensionOptions(28) = 0.1;
      job.services->poison_stored_points = poison;
      job.services->min_parallel_work = 1;
      std::vector<GridResultMatrix> ages;
      const int count = job.job().state_grid.age_count();
      for (int age_index = count; age_index >= 1; --age_index) {
        std::int64_t first = 0, end = 0;
        ScopedThreadCount scoped(threads);
        ages.push_back(job.solve_age(age_index, job.link_of(age_index + 1), first, end));
      }
      return ages;
    };
    const std::vector<GridResultMatrix> plain = solve_all(false, 1);
    for (int threads : {8}) {
      const std::vector<GridResultMatrix> poisoned = solve_all(true, threads);
      ASSERT_EQ(poisoned.size(), plain.size());
      for (std::size_t a = 0; a < plain.size(); ++a)
        EXPECT_TRUE(same_bits(poisoned[a], plain[a])) << threads << " threads, age " << a;
    }
    int valued = 0;
    for (const GridResultMatrix& r : plain)
      for (std::int64_t row = 1; row <= r.point_count(); ++row) valued += r.values(row, 1) > 0.0;
    EXPECT_GT(valued, 0);
  }
}

}  // namespace
