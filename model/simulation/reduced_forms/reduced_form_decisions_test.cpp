#include "simulation/reduced_forms/reduced_form_decisions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "innovations/innovations.h"
#include "jobs/load_job.h"
#include "numerics/normal_distribution.h"
#include "population/population_store.h"
#include "population/population_test_job.h"
#include "simulation/reduced_forms/reduced_form_equations.h"
#include "testing/job_workbook.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the bundled root directories"
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 30, kYears = 3;
constexpr int kAgeIndex = 2;  // age 21: the cohort of 1995 in 2016, column 2
constexpr int kColumn = 2;
constexpr double kUntouched = -7.0;

// The bundled example job, loaded with its parameters and the taxes library's
// UK tax function, with a population of single adults of its first cohort:
// row r earns more as r rises. The coefficient table has one layer, all zero
// until a test sets it.
struct ReducedFormJob {
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  ::Run run{out, in, root.path()};
  Job job{run};
  SimulationWork work;
  UnitPeriodRecord record;
  UnitPeriodFactors factors;
  AgeStateBounds bounds;

  ReducedFormJob() {
    const fs::path example = fs::path(EXAMPLES_DIR) / "uk";
    fs::copy(example / "Job File1", root.path() / "Job File1");
    fs::copy(example / "base_files", root.path() / "base_files", fs::copy_options::recursive);
    // Employment given, not chosen: the reduced forms set who works.
    for (int element : {1, 2}) set_job_table_cell(root.path() / "Job File1", 33, element, "0");
    load_job(job, "Job File1", kFirstLoad, false);
    JobOptions& o = job.options;
    o.SimulationFrameOptions(50) = 1;
    job.pension_contribution_data.resize(99, 8, 1);
    job.pension_contribution_data.fill(0.0);
    job.settings.uses_solved_decisions = 0;

    run.uniform_generator.use_seed(17);
    job.settings.population_size = kRows;
    init_simulation_innovations(job);
    PopulationStore& p = job.population;
    p.years_held = kYears;
    p.reference_period = 1;
    allocate_population_characteristics(job, kRows, kYears);
    p.unit_count = kRows;
    // The cohort position of the birth year 1995 among the job's cohorts.
    const OptionRecord& sf = o.SimulationFrameOptions;
    const double cohort_of_1995 = 1.0 + (sf(12) - 1.0) * (1995.0 - sf(11)) / (sf(10) - sf(11));
    for (int r = 1; r <= kRows; ++r) {
      p.psnno(r) = r;
      p.bcohort(r) = cohort_of_1995;
      p.death_age(r) = 999;
      p.emig_age(r) = 999;
      p.immig_age(r) = -1;
      p.prec(r, 1) = 66;
      for (int c = 1; c <= kYears; ++c) {
        p.age(r, c) = 19 + c;
        p.ben_unit(r, c) = r;
        p.na(r, c) = 1;
        p.humcap(r, c) = 5000.0 + 1000.0 * r;  // earnings of about 130 to 750 a week
        p.emp1(r, c) = 0;
        // The example job models wage offers: every adult here has one.
        if (p.wage_offer.present()) p.wage_offer(r, c) = 1;
      }
    }

    work.age_index = kAgeIndex;
    work.unit_contribution_rate.resize(kRows);
    work.unit_contribution_rate.fill(0.0);
    for (Vec1<double>& v : work.reduced_form.precomputed_wage_results) {
      v.resize(kRows);
      v.fill(kUntouched);
    }
    work.reduced_form.consumption_ratio.resize(kRows);
    work.reduced_form.consumption_ratio.fill(kUntouched);
    work.child_group_age_offsets.resize(job.settings.child_group_count);
    work.child_group_age_offsets.fill(99);
    for (int k = 0; k < 44; ++k)
      bounds.values[static_cast<std::size_t>(k)] = k % 22 < 11 ? -1e9 : 1e9;
    record(1) = 1;
  }

  double& B(int row, int equation) { return job.pension_contribution_data(row, equation, 1); }
  void on(int element) { job.options.SimulationFrameOptions(element) = 1; }
  void run_forward() { evaluate(1, kColumn, kColumn); }
  void evaluate(int direction, int p1, int p2) {
    record(1) = direction;
    evaluate_reduced_form_decisions(job, work, p1, p2, record, factors, bounds);
  }
  // Net-income deciles written into the consumption ratio: ratio = 0.8 x
  // exp(0.01 q) for decile q of a unit far below its pension age.
  void mark_net_income_deciles() {
    B(95, 7) = std::log(0.8);
    for (int q = 1; q <= 10; ++q) B(6 + q, 7) = 0.01 * q;
  }
  int net_income_decile(int row) const {
    return nint(100.0 * (std::log(work.reduced_form.consumption_ratio(row)) - std::log(0.8)));
  }
};

std::vector<int> deciles(const ReducedFormJob& t) {
  std::vector<int> d;
  for (int r = 1; r <= kRows; ++r) d.push_back(t.net_income_decile(r));
  return d;
}

// Employment and consumption in the forward direction on the loaded job:
// every single adult works full time (code 2 without hours categories), its
// wages go to the work arrays, and the consumption ratio carries the decile of
// the net income the UK tax function gives, which rises with earnings: three
// units to a decile, in row order.
TEST(ReducedFormDecisions, ForwardChainOnTheExampleJobWithTheUkTaxFunction) {
  ReducedFormJob t;
  t.on(61);
  t.on(62);
  t.B(95, 1) = t.B(96, 1) = -30.0;
  t.mark_net_income_deciles();
  t.run_forward();
  const PopulationStore& p = t.job.population;
  const ReducedFormWork& rf = t.work.reduced_form;
  for (int r = 1; r <= kRows; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(p.emp1(r, kColumn), 2.0);
    EXPECT_GT(rf.precomputed_wage_results[0](r), 0.0);
    EXPECT_EQ(rf.precomputed_wage_results[0](r) + rf.precomputed_wage_results[2](r),
              p.labinc(r, kColumn));
    EXPECT_NE(rf.precomputed_wage_results[1](r), kUntouched);
    if (r > 1) {
      EXPECT_GT(rf.precomputed_wage_results[0](r), rf.precomputed_wage_results[0](r - 1));
    }
    // Other columns are not touched.
    EXPECT_EQ(p.emp1(r, 1), 0.0);
    EXPECT_EQ(p.emp1(r, 3), 0.0);
  }
  std::vector<int> expected;
  for (int r = 1; r <= kRows; ++r) expected.push_back((r + 2) / 3);
  EXPECT_EQ(deciles(t), expected);
}

// The net incomes are evaluated in a parallel loop over units: the same
// store, draws and work arrays at 1 and 8 threads.
TEST(ReducedFormDecisions, SameResultsAtOneAndEightThreads) {
  auto run_with = [](int threads) {
    ScopedThreadCount scoped(threads);
    ReducedFormJob t;
    t.on(61);
    t.on(62);
    t.B(95, 1) = 0.0;
    t.B(96, 1) = 0.5;
    t.B(2, 7) = 0.1;
    t.B(96, 7) = 0.3;
    t.mark_net_income_deciles();
    for (int r = 1; r <= kRows; r += 4) t.job.population.humcap(r, kColumn) = 0.0;  // poor units
    t.run_forward();
    std::vector<double> all = store_snapshot(t.job.population);
    for (const Vec1<double>& v : t.work.reduced_form.precomputed_wage_results)
      all.insert(all.end(), v.storage().begin(), v.storage().end());
    const Vec1<double>& ratio = t.work.reduced_form.consumption_ratio;
    all.insert(all.end(), ratio.storage().begin(), ratio.storage().end());
    const Array2<double>& draws = t.job.innovations.take_up_draws;
    all.insert(all.end(), draws.storage().begin(), draws.storage().end());
    return all;
  };
  const std::vector<double> one = run_with(1);
  const std::vector<double> eight = run_with(8);
  ASSERT_EQ(one.size(), eight.size());
  for (std::size_t k = 0; k < one.size(); ++k)
    ASSERT_EQ(std::memcmp(&one[k], &eight[k], sizeof(double)), 0) << k;
}

// A stand-in for the taxes library: net income is the reference adult's
// earnings as the tax input holds them; the calls are counted (atomically: the
// units' threads call it at once).
std::atomic<int> stand_in_calls{0};
void earnings_are_net_income(const int*, const int*, const int*, const double* in, const int*,
                             const double*, const int*, const double*, double* out,
                             const int* n_out) {
  ++stand_in_calls;
  for (int k = 0; k < *n_out; ++k) out[k] = 0.0;
  out[0] = in[2];
}

// Units with net income below 10 and wealth below 50 are evaluated again:
// row 1 earns nothing out of work, is set to work and keeps that; row 2 has
// wealth and is evaluated once; row 3 earns nothing even at work, gets its
// employment back and loses its benefit take-up draw; row 4 cannot work at
// the last working age and loses the draw at once.
TEST(ReducedFormDecisions, PoorUnitsAreEvaluatedAgainAtWorkOrWithoutTakeUp) {
  ReducedFormJob t;
  t.on(62);
  t.work.tax_routine = earnings_are_net_income;
  PopulationStore& p = t.job.population;
  p.unit_count = 3;
  p.humcap(1, kColumn) = 2000.0;
  p.humcap(2, kColumn) = 2000.0;
  p.w(2, kColumn) = 100.0;
  p.humcap(3, kColumn) = 0.0;
  const Array2<double>& draws = t.job.innovations.take_up_draws;
  const double draw1 = draws(1, kAgeIndex), draw2 = draws(2, kAgeIndex);
  stand_in_calls = 0;
  t.run_forward();
  EXPECT_EQ(stand_in_calls.load(), 2 + 1 + 3);
  EXPECT_EQ(p.emp1(1, kColumn), 1.0);
  EXPECT_GT(t.work.reduced_form.precomputed_wage_results[0](1), 10.0);
  EXPECT_EQ(p.labinc(1, kColumn), t.work.reduced_form.precomputed_wage_results[0](1));
  EXPECT_EQ(draws(1, kAgeIndex), draw1);
  EXPECT_EQ(p.emp1(2, kColumn), 0.0);
  EXPECT_EQ(draws(2, kAgeIndex), draw2);
  EXPECT_EQ(p.emp1(3, kColumn), 0.0);
  EXPECT_EQ(draws(3, kAgeIndex), 0.0);

  ReducedFormJob last;
  last.on(62);
  last.work.tax_routine = earnings_are_net_income;
  last.job.population.unit_count = 1;
  last.job.options.ModelOptions(5) = 21;  // the simulated age is the last working age
  stand_in_calls = 0;
  last.run_forward();
  EXPECT_EQ(stand_in_calls.load(), 3);
  EXPECT_EQ(last.job.population.emp1(1, kColumn), 0.0);
  EXPECT_EQ(last.job.innovations.take_up_draws(1, kAgeIndex), 0.0);
}

// The rate on the unit's wealth (tax input 9) of the latest evaluation.
std::atomic<double> wealth_rate_seen{0.0};

void keeps_the_wealth_rate(const int*, const int*, const int*, const double* in, const int*,
                           const double*, const int*, const double*, double* out,
                           const int* n_out) {
  for (int k = 0; k < *n_out; ++k) out[k] = 0.0;
  out[0] = in[2];
  wealth_rate_seen = in[8];
}

// A unit in debt, its debt ceiling far away, is evaluated at the borrowing
// rate without debt (financial item 4, 3%), not the rate at the ceiling
// (item 5, 8%), as the forward step and the solver's rules are.
TEST(ReducedFormDecisions, ADebtorPaysTheRateWithoutDebt) {
  ReducedFormJob t;
  t.on(62);
  t.work.tax_routine = keeps_the_wealth_rate;
  t.job.options.ExpectationOptions(13) = 1e9;
  DerivedParameters& d = t.job.derived;
  d.MacroYearSeries(4).fill(0.08);  // item 5
  d.MacroYearSeries(5).fill(0.03);  // item 4
  PopulationStore& p = t.job.population;
  p.unit_count = 1;
  p.w(1, kColumn) = -500.0;
  wealth_rate_seen = 0.0;
  t.run_forward();
  EXPECT_NEAR(wealth_rate_seen.load(), 0.03, 1e-6);
}

// Backward: the known values are those of the later column. Wealth deciles
// 6 to 10 (the richer half) work full time, the rest not; net income comes
// from the later column (falling with the row); no wages are computed and
// the decisions at the unit's state are not asked for (they would stop).
TEST(ReducedFormDecisions, BackwardReadsTheLaterColumnAndComputesNoWages) {
  ReducedFormJob t;
  t.on(61);
  t.on(62);
  t.job.settings.uses_solved_decisions = 1;
  for (int q = 1; q <= 10; ++q) t.B(6 + q, 1) = q <= 5 ? -30.0 : 30.0;
  t.mark_net_income_deciles();
  PopulationStore& p = t.job.population;
  for (int r = 1; r <= kRows; ++r) {
    p.w(r, kColumn + 1) = r;
    p.w(r, kColumn) = -r;
    p.net(r, kColumn + 1) = 100.0 - r;
    p.net(r, kColumn) = r;
    p.labinc(r, kColumn) = -1.0;
  }
  t.evaluate(-1, kColumn, kColumn);
  std::vector<int> expected;
  for (int r = 1; r <= kRows; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(p.emp1(r, kColumn), r > 15 ? 2.0 : 0.0);
    EXPECT_EQ(p.labinc(r, kColumn), -1.0);
    for (const Vec1<double>& v : t.work.reduced_form.precomputed_wage_results)
      EXPECT_EQ(v(r), kUntouched);
    expected.push_back(10 - (r - 1) / 3);
  }
  EXPECT_EQ(deciles(t), expected);
}

// The pension-age distance is clamped to -46..9: 54 years below the state
// pension age reads the age effect of row 38, 12 years above that of row 93.
TEST(ReducedFormDecisions, PensionAgeDistanceClamped) {
  const struct {
    int pension_age;
    double ratio;
  } cases[] = {{75, std::exp(0.3)}, {9, std::exp(-0.4)}};
  for (const auto& c : cases) {
    ReducedFormJob t;
    t.on(62);
    OptionRecord& pp = t.job.options.PolicyParameters;
    for (int k = 0; k <= 5; ++k) pp(70 + 2 * k) = 999;
    pp(84) = c.pension_age;
    t.B(38, 7) = 0.3;
    t.B(93, 7) = -0.4;
    t.evaluate(-1, kColumn, kColumn);
    EXPECT_NEAR(t.work.reduced_form.consumption_ratio(1), c.ratio, 1e-12) << c.pension_age;
  }
}

// Reduced-form contribution rates are not parameterised: the first unit with
// labour income stops the run.
TEST(ReducedFormDecisions, ContributionRateEquationStops) {
  ReducedFormJob t;
  t.on(65);
  t.job.population.labinc(5, kColumn + 1) = 200.0;
  try {
    t.evaluate(-1, kColumn, kColumn);
    FAIL() << "no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.lines(),
              (std::vector<std::string>{
                  "problem in model parameters, as call to evaluate pension contribution",
                  "rate using reduced form regression, although this not yet parameterised"}));
    EXPECT_EQ(stop.prompt(), "press enter to exit");
  }
}

// Pension ages of the job's cohort: every timetable by its default age.
void set_pension_ages(Job& job, int state, int earliest, int latest) {
  OptionRecord& pp = job.options.PolicyParameters;
  for (int first : {70, 87, 102, 117, 132})
    for (int k = 0; k <= 5; ++k) pp(first + 2 * k) = 999;
  pp(70 + 14) = state;
  pp(87 + 14) = earliest;
  pp(102 + 14) = 99;  // the lump-sum and small-pot bands of timetables 3 and 4
  pp(117 + 14) = 99;
  pp(132 + 14) = latest;
}

// Take-up between the earliest and the latest pension age, the draw shown by
// the consumption ratio exp(z(u)): at the latest age it is certain and uses
// no draw; pots buying an annuity below 0.01 are never taken up; with pots,
// a hazard of about 1 takes the pension up.
TEST(ReducedFormDecisions, PensionTakeUpAtTheLatestAgeAndBySmallOrLargePots) {
  const struct {
    int latest;
    double pot;  // personal pot of every unit; 0: no pots held
    double receipt_age;
  } cases[] = {{21, 0.0, 21}, {30, 0.0, 66}, {30, 1000.0, 21}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.latest * 10000 + c.pot);
    ReducedFormJob t;
    t.on(63);
    t.on(62);
    set_pension_ages(t.job, 21, 20, c.latest);
    t.job.options.PolicyParameters(43) = 0.0;
    t.B(96, 7) = 1.0;
    t.B(85, 3) = 30.0;  // distance 0: hazard logistic(30) - logistic(-30)
    t.B(84, 3) = -30.0;
    PopulationStore& p = t.job.population;
    if (c.pot > 0.0) {
      p.PPpen.allocate(kRows, kYears);
      p.PPpen.fill(c.pot);
    }
    const Array2<double>& draws = t.job.innovations.pension_contribution_draws;
    t.evaluate(-1, kColumn, kColumn);
    const double H = logistic(30.0) - logistic(-30.0);
    for (int r = 1; r <= kRows; ++r) {
      EXPECT_EQ(p.prec(r, 1), c.receipt_age) << r;
      const double u = c.pot > 0.0 ? draws(r, kAgeIndex) / H : draws(r, kAgeIndex);
      EXPECT_NEAR(t.work.reduced_form.consumption_ratio(r), std::exp(INV_CUM_NORM(u, 0, 1)), 1e-9)
          << r;
    }
  }
}

// Participation: earners (labour income of the later column above 0.01) take
// the default rate with a near-certain logit; with at most 150 earners all sit
// in decile 5. Units without labour income get rate 0. At the last working
// age the backward direction leaves the rates alone.
TEST(ReducedFormDecisions, ParticipationOfEarnersInTheMiddleDecile) {
  for (const int last_working_age : {70, 21}) {
    ReducedFormJob t;
    t.on(64);
    t.job.options.ModelOptions(5) = last_working_age;
    t.job.options.PensionOptions(27) = 0.04;
    t.B(6 + 5, 5) = 30.0;  // decile 5, far below the pension age
    t.work.unit_contribution_rate.fill(0.5);
    for (int r = 1; r <= 10; ++r) t.job.population.labinc(r, kColumn + 1) = 100.0 + r;
    t.evaluate(-1, kColumn, kColumn);
    for (int r = 1; r <= kRows; ++r) {
      const double expected = last_working_age == 21 ? 0.5 : (r <= 10 ? 0.04 : 0.0);
      EXPECT_EQ(t.work.unit_contribution_rate(r), expected) << r << " " << last_working_age;
    }
  }
}

}  // namespace
