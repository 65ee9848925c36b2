#pragma once
// A simulated population for the analyses' tests: `rows` single adults of
// the 1980 cohort over `years` years from 2020 (aged 40 in 2020), scale 1,
// net income = row number in every year, with a temporary root holding the
// job directory, its anals folder and the analysis templates.

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/decile_analysis.h"
#include "population/population_store.h"
#include "population/population_test_job.h"
#include "testing/temp_root.h"

inline constexpr int kFirstAge = 20;
inline constexpr int kAges = 81;
inline constexpr int kFirstYear = 2020;  // column 1; one cohort born in 1980

// Birth-year window of the decile analysis 0 to 10000.
struct AnalysisTestJob : PopulationTestJob {
  TempRoot root;

  AnalysisTestJob(int rows, int years) {
    JobOptions& o = job.options;
    o.ModelOptions(6) = kFirstAge;
    o.ModelOptions(7) = kFirstAge + kAges - 1;
    o.SimulationFrameOptions(3) = kFirstYear;
    o.SimulationFrameOptions(4) = years;
    o.SimulationFrameOptions(10) = 1980;
    o.SimulationFrameOptions(11) = 1980;
    o.AnalysisOptions(38) = 0;
    o.AnalysisOptions(39) = 10000;
    job.settings.age_count = kAges;
    job.settings.population_size = rows;
    job.settings.pension_scale_value = 1.0;
    PopulationStore& s = store();
    s.years_held = years;
    s.reference_period = 1;
    s.projection_years = years;
    allocate_population_characteristics(job, rows, years);
    s.unit_count = rows;
    for (int row = 1; row <= rows; ++row) {
      s.prec(row, 1) = 999;
      s.bcohort(row) = 1;
      for (int t = 1; t <= years; ++t) {
        s.age(row, t) = 40 + t - 1;
        s.na(row, t) = 1;
        s.eqs(row, t) = 1;
        s.net(row, t) = row;
        s.Val(row, t) = 2.0 * row;
        s.w(row, t) = row % 2 == 0 ? 10.0 : -4.0;
        s.w2(row, t) = 20.0;
        s.emp1(row, t) = row % 4 == 0 ? 1.0 : 0.0;
      }
    }
    job.run.root_directory = root.path();
    job.run.job_directory = root.path() / "job";
    std::filesystem::create_directories(root.path() / "job" / "anals");
    root.write_file("analysis_files/analysis_dec.xls", "template");
    root.write_file("analysis_files/hi_level_statistics.xls", "template");
    job.derived.first_series_year = 2000;
    job.derived.MacroYearSeries(6).resize(60);
    job.derived.MacroYearSeries(6).fill(1.0);
    job.derived.MacroYearSeries(1).resize(60);
    job.derived.MacroYearSeries(1).fill(1.03);
  }

  Array2<double> table() {
    DecileRanking ranking;
    EXPECT_TRUE(rank_for_deciles(job, nullptr, ranking));
    return tabulate_deciles(job, ranking, nullptr);
  }
};
