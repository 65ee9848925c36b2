// The count of lowered consumption from the forward step's marks, and its
// lines on the console and in the warnings report.

#include "simulation/driver/consumption_cuts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>

#include "jobs/warnings_report.h"

namespace {

struct CutsJob {
  std::ostringstream out;
  std::istringstream in;
  Run run{out, in, "/nonexistent"};
  Job job{run};
  SimulationWork work;
  // Three rows over three columns from 2015; the reference period is column 1.
  CutsJob() {
    job.options.SimulationFrameOptions = OptionRecord("SimulationFrameOptions", 70);
    job.options.SimulationFrameOptions(3) = 2015;
    job.options.ModelOptions = OptionRecord("ModelOptions", 75);
    job.population.unit_count = 3;
    job.population.years_held = 3;
    job.population.reference_period = 1;
    job.settings.progress_messages_on = 1;
    job.warnings.create();
    work.consumption_steps.resize(3, 3);
  }
  // The rows' decided and kept consumption in a column; a row left out (or
  // given a negative decision) had no forward step.
  void step(int column, std::initializer_list<std::pair<double, double>> rows) {
    int row = 1;
    for (const auto& [decided, kept] : rows) {
      if (decided >= 0) work.consumption_steps(row, column) = ConsumptionStep{decided, kept, true};
      ++row;
    }
  }
};

constexpr double kNoStep = -1;

TEST(ConsumptionCuts, CountsAndSumsByYearFromTheSteps) {
  CutsJob t;
  t.step(1, {{200, 200}, {400, 300}, {kNoStep, 0}});
  t.step(2, {{100, 0}, {300, 150}, {250, 250}});
  // Column 3: no forward step, no year.
  const auto years = count_consumption_cuts(t.job, t.work);
  ASSERT_EQ(years.size(), 2u);
  struct Expected {
    int year;
    std::int64_t units, lowered, to_nothing;
    double mean_share, decided, taken_off;
  } expected[] = {
      {2015, 2, 1, 0, 0.25, 600, 100},
      {2016, 3, 2, 1, 0.75, 650, 250},
  };
  for (std::size_t k = 0; k < years.size(); ++k) {
    const Expected& e = expected[k];
    EXPECT_EQ(years[k].year, e.year);
    EXPECT_EQ(years[k].units, e.units);
    EXPECT_EQ(years[k].lowered, e.lowered);
    EXPECT_EQ(years[k].to_nothing, e.to_nothing);
    EXPECT_DOUBLE_EQ(years[k].mean_share, e.mean_share);
    EXPECT_DOUBLE_EQ(years[k].decided, e.decided);
    EXPECT_DOUBLE_EQ(years[k].taken_off, e.taken_off);
  }
  EXPECT_EQ(consumption_cut_line(years[1]),
            "2016: consumption lowered to the unit's resources for 2 of 3 units (66.7 %), by "
            "75.0 % on average, 1 to nothing; taken off 250 a week, 38.5 % of the 650 decided "
            "by all units");
  SimulationWork none;
  EXPECT_TRUE(count_consumption_cuts(t.job, none).empty());
}

// The consumption taken off is the decided less the kept, summed over the
// units stepped, whatever the rows and shares; the share's base is what all
// the units stepped decided, the units whose consumption was kept whole too.
TEST(ConsumptionCuts, TheConsumptionTakenOffAddsUpOverTheUnits) {
  CutsJob t;
  t.job.population.unit_count = 50;
  t.work.consumption_steps.resize(50, 3);
  double decided = 0, kept = 0;
  for (int row = 1; row <= 50; ++row) {
    if (row % 7 == 0) continue;  // no forward step
    const double d = 37.5 * row, k = row % 3 == 0 ? d * (row % 5) / 5.0 : d;
    t.work.consumption_steps(row, 2) = ConsumptionStep{d, k, true};
    decided += d;
    kept += k;
  }
  const auto years = count_consumption_cuts(t.job, t.work);
  ASSERT_EQ(years.size(), 1u);
  EXPECT_EQ(years[0].year, 2016);
  EXPECT_EQ(years[0].units, 50 - 7);
  EXPECT_NEAR(years[0].decided, decided, 1e-9 * decided);
  EXPECT_NEAR(years[0].taken_off, decided - kept, 1e-9 * decided);
  EXPECT_GT(years[0].taken_off, 0.0);
  char share[40];
  std::snprintf(share, sizeof share, "%.1f %% of the %.0f decided", 100 * (decided - kept) / decided,
                decided);
  EXPECT_NE(consumption_cut_line(years[0]).find(share), std::string::npos)
      << consumption_cut_line(years[0]) << " " << share;
}

TEST(ConsumptionCuts, LinesOnTheConsoleAndInTheWarningsReportTheLatestSimulationsOnly) {
  CutsJob t;
  t.step(1, {{kNoStep, 0}, {400, 300}, {kNoStep, 0}});
  t.step(1, {{200, 200}});
  report_consumption_cuts(t.job, count_consumption_cuts(t.job, t.work));
  const std::string first =
      "2015: consumption lowered to the unit's resources for 1 of 2 units (50.0 %), by 25.0 % on "
      "average, 0 to nothing; taken off 100 a week, 16.7 % of the 600 decided by all units";
  EXPECT_EQ(t.out.str(), first + "\n");
  t.step(1, {{200, 200}, {400, 200}, {100, 50}});
  t.step(2, {{200, 200}, {400, 400}, {100, 100}});
  report_consumption_cuts(t.job, count_consumption_cuts(t.job, t.work));
  ASSERT_EQ(t.job.warnings.warning_count(), 1);
  t.out.str("");
  report_option_warnings(t.job);
  EXPECT_EQ(t.out.str(),
            "WARNING: consumption lowered to what the benefit unit has, where its\n"
            "decisions would take its wealth below the lower bound; by year:\n"
            "2015: consumption lowered to the unit's resources for 2 of 3 units (66.7 %), by "
            "50.0 % on average, 0 to nothing; taken off 250 a week, 35.7 % of the 700 decided by "
            "all units\n"
            "2016: consumption lowered to the unit's resources for 0 of 3 units (0.0 %), by "
            "0.0 % on average, 0 to nothing; taken off 0 a week, 0.0 % of the 700 decided by all "
            "units\n");

  CutsJob quiet;  // no cut: nothing on the console, nothing logged
  quiet.step(1, {{200, 200}, {100, 100}});
  report_consumption_cuts(quiet.job, count_consumption_cuts(quiet.job, quiet.work));
  EXPECT_EQ(quiet.out.str(), "");
  EXPECT_EQ(quiet.job.warnings.warning_count(), 0);
}

}  // namespace
