// The elasticities job on stand-in runs: each simulation writes a
// consumption path whose year-on-year change is a function of the gross
// rate in force, so the means and elasticities are known.

#include "experiments/intertemporal_elasticities.h"

#include <gtest/gtest.h>

#include <cmath>

#include "population/population_test_job.h"

namespace {

TEST(IntertemporalElasticities, LinesInTheFifteenCharacterField) {
  EXPECT_EQ(intertemporal_elasticity_line(1, 0.35),
            " intertemporal elasticity, full-population 1 =   0.3500000");
  EXPECT_EQ(intertemporal_elasticity_line(2, -0.35),
            " intertemporal elasticity, full-population 2 =  -0.3500000");
  EXPECT_EQ(intertemporal_elasticity_line(1, 0.05),
            " intertemporal elasticity, full-population 1 =   5.0000000E-02");
  EXPECT_EQ(intertemporal_elasticity_line(2, 1234567.0),
            " intertemporal elasticity, full-population 2 =    1234567.");
}

struct ElasticityJob : PopulationTestJob {
  std::vector<std::string> calls;
  std::vector<double> rates_simulated;  // the gross rate of each simulation

  ElasticityJob() {
    JobOptions& o = job.options;
    o.ExpectationOptions(1) = 1.04;
    o.ExpectationOptions(6) = 0.02;
    o.ModelOptions(28) = 1;
    o.ModelOptions(29) = 1;
    o.SimulationFrameOptions(3) = 2015;
    job.settings.population_size = 2;
    job.derived.first_series_year = 2015;  // no series years
    job.derived.last_series_year = 2014;
    job.settings.start_from_cross_section = 1;
  }
  // Consumption grows by the log change 0.1 x (gross rate - 1) + 0.002;
  // row 2 is a single adult present in 2015 only.
  void simulate() {
    const double R = job.options.ExpectationOptions(1);
    rates_simulated.push_back(R);
    PopulationStore& s = store();
    for (StoreArray2* a : {&s.age, &s.cons, &s.na}) a->allocate(2, 4);
    s.age(1, 2) = 30, s.age(1, 3) = 31, s.age(2, 2) = 40;
    s.na(1, 3) = 1;
    s.cons(1, 2) = 100;
    s.cons(1, 3) = 100 * std::exp(0.1 * (R - 1) + 0.002);
  }
  RepeatedRunSteps steps() {
    auto record = [this](const char* name) {
      return [this, name](Job&) { calls.push_back(name); };
    };
    RepeatedRunSteps s;
    // The first start builds (from data: the job's flag) and keeps; every
    // later one puts the kept copy back (flag 0 while it runs).
    auto start = [this](Job& j) {
      const JobSettings& js = j.settings;
      calls.push_back(js.population_reuse_allowed != 1     ? "start, no copy kept"
                      : js.start_from_cross_section == 1 ? "start"
                                                         : "start from the kept copy");
    };
    s.trial = {record("solve"), start, [this](Job&) {
                 calls.push_back("simulate");
                 simulate();
               }};
    s.init_innovations = record("innovations");
    s.uprate_to_output_prices = [this](Job&) {
      calls.push_back("uprate to output prices");
      simulate();  // the started population, as the baseline
      rates_simulated.back() = 0;
    };
    s.grid_solution_in_memory = [this](const Job&) { return true; };
    s.release_grid_solution = record("release solution");
    s.save_and_release_innovations = record("save innovations");
    s.release_population = record("release population");
    return s;
  }
};

// With the gross rate at 1.04 the denominators are ln 1.045 - ln 1.04 and
// ln 1.035 - ln 1.04; each elasticity is 0.1 x 0.005 over its denominator.
TEST(IntertemporalElasticities, RaisedAndLoweredRunsAgainstTheBaseline) {
  ElasticityJob t;
  compute_intertemporal_elasticities(t.job, t.steps());
  EXPECT_EQ(t.calls, (std::vector<std::string>{"innovations", "start", "solve", "simulate",
                                               "solve", "start from the kept copy", "simulate",
                                               "solve", "start from the kept copy", "simulate",
                                               "save innovations", "release population"}));
  EXPECT_EQ(t.job.settings.start_from_cross_section, 1);
  EXPECT_EQ(t.job.settings.population_reuse_allowed, 0);
  ASSERT_EQ(t.rates_simulated.size(), 3u);
  EXPECT_EQ(t.rates_simulated[0], 1.04);
  EXPECT_NEAR(t.rates_simulated[1], 1.045, 1e-15);
  EXPECT_NEAR(t.rates_simulated[2], 1.035, 1e-15);
  // The settings keep the lowered values.
  EXPECT_NEAR(t.job.options.ExpectationOptions(6), 0.015, 1e-15);
  const double up = 0.1 * (t.rates_simulated[1] - 1.04) / (std::log(1.045) - std::log(1.04));
  const double down = 0.1 * (t.rates_simulated[2] - 1.04) / (std::log(1.035) - std::log(1.04));
  EXPECT_EQ(t.out.str(), intertemporal_elasticity_line(1, up) + "\n" +
                             intertemporal_elasticity_line(2, down) + "\n");
}

// The baseline's roads: solved and simulated as the job asks, both forced by
// ModelOptions element 63, or the started population itself, brought to the
// prices of a simulated one, with the solution in memory released.
TEST(IntertemporalElasticities, TheBaselineRoads) {
  struct Case {
    double solve, simulate, suppress;
    std::vector<std::string> baseline;
  } cases[] = {
      {1, 1, 0, {"solve", "simulate"}},
      {0, 1, 0, {"simulate"}},
      {0, 0, 1, {"solve", "simulate"}},
      {1, 0, 0, {"solve", "uprate to output prices", "release solution"}},
      {0, 0, 0, {"uprate to output prices", "release solution"}},
  };
  for (const Case& c : cases) {
    ElasticityJob t;
    t.job.options.ModelOptions(28) = c.solve;
    t.job.options.ModelOptions(29) = c.simulate;
    t.job.options.ModelOptions(63) = c.suppress;
    compute_intertemporal_elasticities(t.job, t.steps());
    const std::vector<std::string> baseline(t.calls.begin() + 2,
                                            t.calls.begin() + 2 + static_cast<long>(c.baseline.size()));
    EXPECT_EQ(baseline, c.baseline);
    EXPECT_EQ(t.calls[2 + c.baseline.size()], "solve");
  }
}

TEST(IntertemporalElasticities, AGrossRateWithoutALoweredLogarithmStops) {
  ElasticityJob t;
  t.job.options.ExpectationOptions(1) = 0.005;
  const auto lines = fatal_lines([&] { compute_intertemporal_elasticities(t.job, t.steps()); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("ExpectationOptions element 1"), std::string::npos);
  EXPECT_TRUE(t.calls.empty());
}

}  // namespace
