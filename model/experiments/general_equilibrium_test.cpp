// The general-equilibrium iteration on stand-in trials: the model runs are
// recorded, and the implied prices are a function of the trial prices in
// force (ExpectationOptions element 1 less 1, EconomyOptions element 8).

#include "experiments/general_equilibrium.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "experiments/factor_prices_log.h"
#include "experiments/factor_prices_testing.h"
#include "core/text.h"
#include "population/population_test_job.h"
#include "testing/temp_root.h"

namespace {

using Implied = std::function<FactorPrices(const FactorPrices& trial)>;

struct GeJob : PopulationTestJob {
  TempRoot root;
  std::vector<std::string> calls;

  GeJob(double rate, double wage) {
    JobOptions& o = job.options;
    o.ExpectationOptions(1) = 1 + rate;
    o.ExpectationOptions(6) = 0.02;
    o.EconomyOptions(8) = wage;
    o.EconomyOptions(12) = 0.3;
    o.EconomyOptions(14) = 2;
    o.EconomyOptions(15) = 1;
    job.derived.first_series_year = 2015;  // no series years
    job.derived.last_series_year = 2014;
    run.job_directory = root.path();
    job.settings.start_from_cross_section = 1;
  }

  GeneralEquilibriumServices services(Implied implied) {
    auto record = [this](const char* name) {
      return [this, name](Job&) { calls.push_back(name); };
    };
    GeneralEquilibriumServices s;
    // The first start builds (from data: the job's flag) and keeps; every
    // later one puts the kept copy back (flag 0 while it runs).
    auto start = [this](Job& j) {
      const JobSettings& js = j.settings;
      calls.push_back(js.population_reuse_allowed != 1     ? "start, no copy kept"
                      : js.start_from_cross_section == 1 ? "start"
                                                         : "start from the kept copy");
    };
    s.runs.trial = {record("solve"), start, record("simulate")};
    s.runs.init_innovations = record("innovations");
    s.runs.uprate_to_output_prices = record("uprate back");
    s.runs.save_and_release_innovations = record("save innovations");
    s.runs.release_population = record("release population");
    s.implied_prices = [implied](const Job& j, const ProductionParameters&) {
      return implied({j.options.ExpectationOptions(1) - 1, j.options.EconomyOptions(8)});
    };
    return s;
  }
  void solve(Implied implied) { solve_general_equilibrium(job, services(implied)); }
  std::vector<std::string> stop_lines(Implied implied, std::string* prompt = nullptr) {
    return fatal_lines([&] { solve(implied); }, prompt);
  }

  // factor_prices.dat as rows of six numbers.
  std::vector<std::vector<double>> log_rows() const {
    std::ifstream in(root.path() / "factor_prices.dat");
    std::ostringstream text;
    text << in.rdbuf();
    return factor_price_rows(text.str());
  }
  int solves() const { return static_cast<int>(std::count(calls.begin(), calls.end(), "solve")); }
};

Implied constant(double rate, double wage) {
  return [=](const FactorPrices&) { return FactorPrices{rate, wage}; };
}

// Damping 0.5 towards constant implied prices halves both gaps each pass:
// the rate gap 0.03 falls within 0.0005 after 6 halvings, the wage gap 0.2
// after 9, so 9 passes are logged and the 10th trial ends the loop; its
// prices, the converged ones, are the log's last line, the console's and the
// workbook's (here its CSV form: the root has no template).
TEST(GeneralEquilibrium, TowardsConstantPricesEachPassHalvesBothGaps) {
  GeJob t(0.03, 1.0);
  t.solve(constant(0.06, 1.2));
  const auto rows = t.log_rows();
  ASSERT_EQ(rows.size(), 10u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const double halving = std::pow(0.5, static_cast<double>(k));
    EXPECT_NEAR(rows[k][2], 0.03 * halving, 1e-15) << k;
    EXPECT_NEAR(rows[k][5], 0.2 * halving, 1e-14) << k;
    EXPECT_NEAR(rows[k][0] + rows[k][2], 0.06, 1e-15);  // trial + gap = implied
    EXPECT_EQ(rows[k][1], 0.06);
    EXPECT_EQ(rows[k][4], 1.2);
  }
  const JobOptions& o = t.job.options;
  EXPECT_NEAR(o.EconomyOptions(8), 1.2 - 0.2 / 512, 1e-14);
  EXPECT_NEAR(o.ExpectationOptions(1), 1.06 - 0.03 / 512, 1e-14);
  EXPECT_LE(std::fabs(rows.back()[2]), kFactorPriceTolerance);
  EXPECT_LE(std::fabs(rows.back()[5]), kFactorPriceTolerance);
  EXPECT_EQ(rows.back()[3], o.EconomyOptions(8));
  EXPECT_NEAR(rows.back()[0], o.ExpectationOptions(1) - 1, 1e-15);
  EXPECT_NE(t.out.str().find(format("general equilibrium reached at trial 10, after 9 passes: "
                                    "interest rate "
                                    "%.10g (gap %.3g), wage factor %.10g (gap %.3g)\n",
                                    rows.back()[0], rows.back()[2], rows.back()[3],
                                    rows.back()[5])),
            std::string::npos)
      << t.out.str();
  const std::string csv = t.root.read_file("anals/factor_prices.csv");
  std::vector<double> cells;
  std::stringstream text(csv);
  for (std::string cell; std::getline(text, cell, ',');) cells.push_back(std::stod(cell));
  ASSERT_EQ(cells.size(), 7u) << csv;
  EXPECT_EQ(cells[0], 9);
  EXPECT_NEAR(cells[1], rows.back()[0], 1e-14);
  EXPECT_EQ(cells[2], 0.06);
  EXPECT_NEAR(cells[5], 1.2, 1e-14);
  EXPECT_NEAR(cells[6], rows.back()[5], 1e-14);
  // The rate settings follow the trial rate in proportion.
  EXPECT_NEAR(o.ExpectationOptions(6), 0.02 * (o.ExpectationOptions(1) - 1) / 0.03, 1e-15);

  std::vector<std::string> expected{"solve", "innovations", "start", "simulate"};
  for (int pass = 1; pass <= 9; ++pass)
    expected.insert(expected.end(), {"solve", "start from the kept copy", "simulate"});
  expected.push_back("save innovations");  // the store stays for the analyses
  EXPECT_EQ(t.calls, expected);
  // The job's own settings again, and no copy held beyond the job.
  EXPECT_EQ(t.job.settings.start_from_cross_section, 1);
  EXPECT_EQ(t.job.settings.population_reuse_allowed, 0);
  EXPECT_FALSE(t.job.kept_starting_population);
}

// A gap of exactly 0.0005 counts as within the tolerance: no pass runs and
// the prices stay as loaded. The log is the job's own: one line, its own
// prices, in place of the file an earlier run left.
TEST(GeneralEquilibrium, PricesWithinTheToleranceRunNoPassAndLogTheirOwnPrices) {
  GeJob t(0.0, 1.0);
  t.root.write_file("factor_prices.dat", "an earlier run's log\n");
  t.solve(constant(0.0005, 1.0 - 0.0005));
  const auto rows = t.log_rows();
  ASSERT_EQ(rows.size(), 1u);
  const double own[6] = {0.0, 0.0005, 0.0005, 1.0, 0.9995, -0.0005};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(rows[0][k], own[k], 1e-14) << k;
  EXPECT_NE(t.out.str().find("general equilibrium reached at trial 1, after 0 passes: "),
            std::string::npos)
      << t.out.str();
  EXPECT_EQ(t.job.options.ExpectationOptions(1), 1.0);
  EXPECT_EQ(t.job.options.EconomyOptions(8), 1.0);
  EXPECT_EQ(t.job.options.ExpectationOptions(6), 0.02);
  EXPECT_EQ(t.calls, (std::vector<std::string>{"solve", "innovations", "start", "simulate",
                                               "save innovations"}));
}

// The console counts the trials as the log has them and the passes between
// them: with the gaps halved each pass, a rate gap of 0.0008 takes one pass
// and 0.0015 two, so the third trial is the converged one.
TEST(GeneralEquilibrium, TheConvergedLineCountsTrialsAndPasses) {
  struct Case {
    double rate_gap;
    std::size_t trials;
    const char* line;
  };
  const Case cases[] = {
      {0.0005, 1, "general equilibrium reached at trial 1, after 0 passes: "},
      {0.0008, 2, "general equilibrium reached at trial 2, after 1 pass: "},
      {0.0015, 3, "general equilibrium reached at trial 3, after 2 passes: "},
  };
  for (const Case& c : cases) {
    GeJob t(0.0, 1.0);
    t.solve(constant(c.rate_gap, 1.0));
    EXPECT_EQ(t.log_rows().size(), c.trials) << c.rate_gap;
    EXPECT_EQ(t.solves(), static_cast<int>(c.trials)) << c.rate_gap;
    EXPECT_NE(t.out.str().find(c.line), std::string::npos) << t.out.str();
  }
}

// The damped trials are bounded; the job's own first prices are not. Held at
// a bound with constant implied prices the gaps never shrink, and the 25th
// pass stops the run after 24 solutions beyond the first.
TEST(GeneralEquilibrium, BoundedTrialsAndTheStopOnThe25thPass) {
  struct Case {
    double rate, wage, implied_rate, implied_wage, bounded_rate, bounded_wage;
  } cases[] = {
      {0.03, 1.5, 0.37, 1.9, 0.15, 1.5},   // 0.2 to 0.15, 1.7 to 1.5
      {0.03, 0.9, -0.05, 0.0, 0.0, 0.5},   // -0.01 to 0, 0.45 to 0.5
      {0.2, 1.7, 0.2, 1.7, 0.15, 1.5},     // own prices out of bounds: 0 gaps, no pass
  };
  for (const Case& c : cases) {
    GeJob t(c.rate, c.wage);
    const auto implied = constant(c.implied_rate, c.implied_wage);
    if (c.rate == c.implied_rate) {
      t.solve(implied);
      EXPECT_EQ(t.job.options.EconomyOptions(8), 1.7);
      continue;
    }
    std::string prompt;
    EXPECT_EQ(t.stop_lines(implied, &prompt),
              (std::vector<std::string>{
                  "More than 30 iterations in solution to general equilibrium conditions",
                  "See file factor_prices.dat in job directory for a list of simulated trials",
                  "The user manual describes what the values in each column refer to"}));
    EXPECT_EQ(prompt, "Press Enter to continue, or close window to terminate");
    const auto rows = t.log_rows();
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(t.solves(), 25);
    EXPECT_NEAR(rows[0][0], c.rate, 1e-15);
    EXPECT_EQ(rows[0][3], c.wage);
    for (std::size_t k = 1; k < rows.size(); ++k) {
      EXPECT_EQ(rows[k][0], c.bounded_rate) << k;
      EXPECT_EQ(rows[k][3], c.bounded_wage) << k;
    }
  }
}

// Implied prices that push the trials away from (0.029, 0.999): each gap is
// the trial's distance from there, so a pass multiplies it by 1 + lambda and
// the third pass finds both gaps grown against the first's. The damping is
// cut to 0.4, 0.3, 0.2, 0.1, then halved; each cut sends the next pass back
// to the trial of two passes before the cut, and the next cut comes three
// passes later. Once the damping is too small to move the trials the gaps stop
// growing and the 25th pass after the last cut stops the run; the log keeps
// its first 100 lines.
TEST(GeneralEquilibrium, DampingCutsGoBackTwoPassesAndTheLogKeepsAHundredLines) {
  GeJob t(0.03, 1.0);
  const Implied away = [](const FactorPrices& p) {
    return FactorPrices{p.rate + (p.rate - 0.029), p.wage + (p.wage - 0.999)};
  };
  EXPECT_FALSE(t.stop_lines(away).empty());
  EXPECT_GT(t.solves(), 101);
  const auto rows = t.log_rows();
  ASSERT_EQ(rows.size(), 100u);

  const double expected_damping[] = {0.5, 0.4, 0.3, 0.2, 0.1, 0.05, 0.025, 0.0125};
  for (int cycle = 0; cycle < 8; ++cycle) {
    const std::size_t first = static_cast<std::size_t>(3 * cycle);  // passes 3c+1 to 3c+3
    for (std::size_t k = first; k < first + 2; ++k)
      for (const std::size_t column : {0u, 3u})
        EXPECT_NEAR((rows[k + 1][column] - rows[k][column]) / rows[k][column + 2],
                    expected_damping[cycle], 1e-9)
            << "pass " << k + 1;
    // The cut on pass 3c+3: the next pass evaluates the trial of pass 3c+1.
    EXPECT_EQ(rows[first + 3][0], rows[first][0]) << cycle;
    EXPECT_EQ(rows[first + 3][3], rows[first][3]) << cycle;
    EXPECT_EQ(rows[first + 3][1], rows[first][1]) << cycle;
  }
}

TEST(GeneralEquilibrium, GapsThatAreNotNumbersStopNamingThePass) {
  GeJob t(0.03, 1.0);
  int evaluations = 0;
  const auto lines = t.stop_lines([&](const FactorPrices&) {
    return ++evaluations < 3 ? FactorPrices{0.05, 1.0} : FactorPrices{std::nan(""), 1.0};
  });
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "the gaps of the trial of pass 3 of the general-equilibrium iteration are not "
            "numbers");
  EXPECT_EQ(t.log_rows().size(), 3u);
}

}  // namespace
