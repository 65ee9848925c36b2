// The count of lowered consumption from the forward step's marks, and its
// lines on the console and in the warnings report.

#include "simulation/driver/consumption_cuts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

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
    work.consumption_cut_marks.resize(3, 3);
  }
  void mark(int column, std::initializer_list<std::int32_t> rows) {
    int row = 1;
    for (std::int32_t m : rows) work.consumption_cut_marks(row++, column) = m;
  }
};

TEST(ConsumptionCuts, CountsByYearFromTheMarks) {
  CutsJob t;
  t.mark(1, {-1, 250000, 0});
  t.mark(2, {1000000, 500000, -1});
  // Column 3: no forward step, no year.
  const auto years = count_consumption_cuts(t.job, t.work);
  ASSERT_EQ(years.size(), 2u);
  EXPECT_EQ(years[0].year, 2015);
  EXPECT_EQ(years[0].units, 2);
  EXPECT_EQ(years[0].lowered, 1);
  EXPECT_EQ(years[0].to_nothing, 0);
  EXPECT_DOUBLE_EQ(years[0].mean_share, 0.25);
  EXPECT_EQ(years[1].year, 2016);
  EXPECT_EQ(years[1].units, 3);
  EXPECT_EQ(years[1].lowered, 2);
  EXPECT_EQ(years[1].to_nothing, 1);
  EXPECT_DOUBLE_EQ(years[1].mean_share, 0.75);
  EXPECT_EQ(consumption_cut_line(years[1]),
            "2016: consumption lowered to the unit's resources for 2 of 3 units (66.7 %), by "
            "75.0 % on average, 1 to nothing");
  SimulationWork none;
  EXPECT_TRUE(count_consumption_cuts(t.job, none).empty());
}

TEST(ConsumptionCuts, LinesOnTheConsoleAndInTheWarningsReportTheLatestSimulationsOnly) {
  CutsJob t;
  t.mark(1, {-1, 250000, 0});
  report_consumption_cuts(t.job, count_consumption_cuts(t.job, t.work));
  const std::string first =
      "2015: consumption lowered to the unit's resources for 1 of 2 units (50.0 %), by 25.0 % on "
      "average, 0 to nothing";
  EXPECT_EQ(t.out.str(), first + "\n");
  t.mark(1, {-1, 500000, 500000});
  t.mark(2, {-1, -1, -1});
  report_consumption_cuts(t.job, count_consumption_cuts(t.job, t.work));
  ASSERT_EQ(t.job.warnings.warning_count(), 1);
  t.out.str("");
  report_option_warnings(t.job);
  EXPECT_EQ(t.out.str(),
            "WARNING: consumption lowered to what the benefit unit has, where its\n"
            "decisions would take its wealth below the lower bound; by year:\n"
            "2015: consumption lowered to the unit's resources for 2 of 3 units (66.7 %), by "
            "50.0 % on average, 0 to nothing\n"
            "2016: consumption lowered to the unit's resources for 0 of 3 units (0.0 %), by "
            "0.0 % on average, 0 to nothing\n");

  CutsJob quiet;  // no cut: nothing on the console, nothing logged
  quiet.mark(1, {-1, -1, 0});
  report_consumption_cuts(quiet.job, count_consumption_cuts(quiet.job, quiet.work));
  EXPECT_EQ(quiet.out.str(), "");
  EXPECT_EQ(quiet.job.warnings.warning_count(), 0);
}

}  // namespace
