// The load's steps after the option rules: counts, directories, option values
// set in place, the pension scale value, and the example job's workbooks.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/fatal.h"
#include "core/text.h"
#include "jobs/job_loop.h"
#include "jobs/load_job.h"
#include "jobs/load_option_updates.h"
#include "jobs/load_parameter_workbooks.h"
#include "population/saved_population_catalogue.h"
#include "testing/job_workbook.h"
#include <fstream>
#include "testing/example_root.h"
#include "testing/fatal_lines.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the bundled root directories"
#endif

namespace {

struct Loaded {
  std::ostringstream out;
  std::istringstream in;
  Run run;
  Job job;
  explicit Loaded(const TempRoot& root) : run(out, in, root.path()), job(run) {
    load_job(job, "Job File1", kFirstLoad, false);
  }
};

struct Cell {
  int column, element;
  double value;
};

JobWorkbook with(const std::vector<Cell>& cells) {
  JobWorkbook wb;
  for (const Cell& c : cells) wb.set(c.column, c.element, c.value);
  return wb;
}

constexpr int MO = column::ModelOptions, SF = column::SimulationFrameOptions,
              EM = column::EmploymentOptions, PO = column::PensionOptions,
              DO = column::DemographicOptions, AO = column::AnalysisOptions;

}  // namespace

TEST(LoadJobSteps, RunWideCounts) {
  const struct {
    const char* name;
    std::vector<Cell> cells;
    int labour_choices, child_places, solved;
  } cases[] = {
      // Every job without a switch for the simulated decisions uses solved ones
      // (SimulationFrameOptions element 62 below 0.5).
      {"defaults", {}, 1, 0, 1},
      {"decisions simulated only", {{SF, 62, 1}}, 1, 0, 0},
      {"employment without the labour choice", {{SF, 62, 1}, {EM, 3, 1}}, 2, 0, 0},
      {"part-time employment", {{SF, 62, 1}, {MO, 18, 1}, {EM, 1, 1}, {EM, 2, 1}}, 3, 0, 1},
      {"employment choice from the options", {{SF, 62, 1}, {SF, 61, 1}, {EM, 1, 1}, {EM, 22, 1},
                                              {EM, 23, 4}}, 4, 0, 0},
      {"wage shock solved", {{SF, 62, 1}, {MO, 33, 1}}, 1, 0, 1},
      {"two child groups of 3 and 2 births",
       {{SF, 62, 1}, {MO, 18, 1}, {MO, 19, 1}, {DO, 7, 2}, {DO, 8, 3}, {DO, 10, 2.4},
        // a schedule the fertility computation can simulate
        {DO, 4, 2}, {DO, 6, 17}, {DO, 9, 5}, {DO, 11, 10}}, 1, 5, 0},
      {"children not explicit", {{SF, 62, 1}, {DO, 7, 2}, {DO, 8, 5}}, 1, 0, 0},
      {"child groups below 1",
       {{SF, 62, 1}, {MO, 18, 1}, {MO, 19, 1}, {DO, 7, 0.4}, {DO, 4, 2}, {DO, 6, 17}}, 1, 0, 0},
  };
  for (const auto& c : cases) {
    TempRoot root;
    with(c.cells).write(root);
    Loaded l(root);
    EXPECT_EQ(l.job.settings.labour_choice_count, c.labour_choices) << c.name;
    EXPECT_EQ(l.job.settings.child_place_count, c.child_places) << c.name;
    EXPECT_EQ(l.job.settings.uses_solved_decisions, c.solved) << c.name;
  }
}

TEST(LoadJobSteps, DirectoriesOnlyForJobsThatRunInThem) {
  const struct {
    const char* name;
    std::vector<Cell> cells;
    bool directories;
  } cases[] = {
      {"solve and simulate", {}, true},
      {"fertility-cache job", {{MO, 31, 1}, {DO, 4, 2}}, false},
      {"tax test 1", {{AO, 52, 1}}, false},
      {"tax test 2", {{AO, 53, 0.6}}, false},
  };
  for (const auto& c : cases) {
    TempRoot root;
    with(c.cells).name("job_name", "dirs").write(root);
    Loaded l(root);
    const auto job_dir = root.path() / "simulations" / "dirs";
    for (const char* sub : {"grids", "anals", "long_file"})
      EXPECT_EQ(std::filesystem::is_directory(job_dir / sub), c.directories) << c.name << " " << sub;
    EXPECT_EQ(l.run.job_directory.empty(), !c.directories) << c.name;
  }
}

TEST(LoadJobSteps, EstimationJobStopsAtTheThreshold) {
  for (double flag : {0.1, 0.2}) {
    TempRoot root;
    JobWorkbook().set(column::EstimationOptions, 1, flag).write(root);
    std::ostringstream out;
    std::istringstream in;
    const int status = run_model(out, in, root.path());
    const bool stopped =
        out.str().find("routine for loading estimation parameters needs to be updated\npress enter to exit\n") !=
        std::string::npos;
    EXPECT_EQ(stopped, flag > 0.1) << flag;
    EXPECT_EQ(status, flag > 0.1 ? 1 : 0) << flag;
  }
}

TEST(LoadJobSteps, WageProfilesAndCoupleOptions) {
  TempRoot root;
  with({{21, 1, 1}, {21, 7, 2.0}, {21, 8, 0.01}, {21, 20, 1.5}, {21, 23, 0.02},
        {column::CouplesParameters, 16, 0.25}, {column::CouplesParameters, 17, 3},
        {MO, 18, 1}, {MO, 11, 1}, {PO, 17, 1}})
      .write(root);
  Loaded l(root);
  const JobOptions& o = l.job.options;
  EXPECT_DOUBLE_EQ(o.schedules.column16(1), std::exp(0.01 * 20 + 2.0));
  EXPECT_DOUBLE_EQ(o.schedules.column17(81), std::exp(0.02 * 100 + 1.5));
  EXPECT_DOUBLE_EQ(o.CouplesParameters(17), 3 * 0.25 + 1 - 0.25);
  EXPECT_EQ(o.PensionOptions(17), 1.0);

  TempRoot flat;
  with({{column::SinglesParameters, 7, 0.7}, {column::CouplesParameters, 14, 0.9}, {PO, 17, 1},
        {MO, 18, 1}})
      .write(flat);
  Loaded f(flat);
  EXPECT_EQ(f.job.options.schedules.column16(40), 0.7);
  EXPECT_EQ(f.job.options.schedules.column17(40), 0.9);
  EXPECT_EQ(f.job.options.PensionOptions(17), 0.0);  // no pensions modelled
}

TEST(LoadJobSteps, PensionScaleValue) {
  TempRoot root;
  JobWorkbook().write(root);
  Loaded l(root);
  Job& job = l.job;
  job.settings.earliest_pension_age = 66;
  Array2<double>& annuity = job.derived.AgeYearDemographicProfiles(2);
  annuity.resize(81, 3);
  annuity(47, 1) = 2.0;  // age 66 in the first series year
  OptionRecord& po = job.options.PensionOptions;
  po(16) = 0;
  po(39) = 104;
  po(40) = 208;
  po(41) = 52;
  derive_pension_scale_value(job);
  EXPECT_EQ(job.settings.pension_scale_value, 2.0);
  EXPECT_EQ(po(39), 1.0);
  EXPECT_EQ(po(40), 2.0);
  EXPECT_EQ(po(41), 0.5);

  const struct {
    const char* name;
    int earliest_pension_age;
    double value;
    const char* message;
  } refused[] = {
      {"age beyond the table", 101, 2.0, "the earliest pension age 101 is outside the ages"},
      {"age below the first age", 19, 2.0, "the earliest pension age 19 is outside the ages"},
      {"zero annuity factor", 66, 0.0, "the annuity factor at the earliest pension age 66 is 0"},
      {"annuity factor not a number", 66, std::nan(""), "the annuity factor at the earliest"},
  };
  for (const auto& c : refused) {
    job.settings.earliest_pension_age = c.earliest_pension_age;
    annuity(47, 1) = c.value;
    try {
      derive_pension_scale_value(job);
      ADD_FAILURE() << c.name;
    } catch (const FatalStop& stop) {
      EXPECT_NE(stop.lines().at(0).find(c.message), std::string::npos) << c.name << ": " << stop.lines().at(0);
    }
  }
  // Not needed with the bounds given in annuity units: nothing to refuse.
  po(16) = 1;
  job.settings.earliest_pension_age = 101;
  derive_pension_scale_value(job);
  EXPECT_TRUE(std::isnan(job.settings.pension_scale_value));
}

TEST(LoadJobSteps, TheExampleJobLoadsItsWorkbooks) {
  TempRoot root;
  const std::filesystem::path example = std::filesystem::path(EXAMPLES_DIR) / "uk";
  std::filesystem::copy(example / "Job File1", root.path() / "Job File1");
  std::filesystem::copy(example / "base_files", root.path() / "base_files",
                        std::filesystem::copy_options::recursive);
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  Job job(run);
  load_job(job, "Job File1", kFirstLoad, false);
  const WorkbookTables t = read_parameter_workbooks(job);
  EXPECT_EQ(t.demographic.DB.values.extents(), (std::array<std::int64_t, 3>{81, 12 + 2, 42}));
  EXPECT_EQ(t.financial.FY.values.extent(3), 18);
  EXPECT_EQ(t.financial.FA.extents(), (std::array<std::int64_t, 2>{17, 9}));
  EXPECT_EQ(t.financial.FD.extents(), (std::array<std::int64_t, 2>{17, 1 + 11}));  // year, 11 series
  EXPECT_EQ(t.self_employment.block.values.extent(3), 7);
  EXPECT_EQ(t.employee.block.values.extent(3), 12);
  EXPECT_EQ(t.public_employee.block.values.extent(3), 18);
  EXPECT_EQ(t.non_graduate.N3.values.extent(3), 8);
  EXPECT_EQ(t.health.H4.values.extent(3), 8);
  EXPECT_EQ(t.health.H1.extent(2), 27);
  EXPECT_EQ(job.health_pair_table.extents(), (std::array<std::int64_t, 2>{9, 2}));
  EXPECT_EQ(job.pension_contribution_data.extents(), (std::array<std::int64_t, 3>{99, 8, 1}));
  EXPECT_EQ(job.migration.M5.extents(), (std::array<std::int64_t, 4>{6, 10, 3, 1}));
  // Mortality rises with age to certainty at the last age, for both groups.
  const auto& DB = t.demographic.DB.values;
  for (int group : {1, 2}) {
    for (int row = 2; row <= 81; ++row) EXPECT_GT(DB(row, 3, group), DB(row - 1, 3, group));
    EXPECT_EQ(DB(81, 3, group), 100000.0);
  }
  // The rows the job asks for: 1.5 per starting record, room for the
  // entrants and immigrants of ten years.
  EXPECT_EQ(job.settings.population_size, 4500);
}

// The example's job replaces its own interest rate by the financial
// workbook's mean safe return (ExpectationOptions element 10 below 0.5): the
// load says so, with both values; a job that keeps its own rate says nothing.
TEST(LoadJobSteps, TheReplacedInterestRateIsNamedOnTheConsole) {
  for (const bool replaced : {true, false}) {
    TempRoot root;
    const std::filesystem::path example = std::filesystem::path(EXAMPLES_DIR) / "uk";
    std::filesystem::copy(example / "Job File1", root.path() / "Job File1");
    std::filesystem::copy(example / "base_files", root.path() / "base_files",
                          std::filesystem::copy_options::recursive);
    set_job_table_cell(root.path() / "Job File1", column::ExpectationOptions, 1, "1.031");
    if (!replaced) set_job_table_cell(root.path() / "Job File1", column::ExpectationOptions, 10, "1");
    Loaded loaded(root);
    const double rate = loaded.job.options.ExpectationOptions(1);
    const std::string line = format(
        "the interest rate of the job, ExpectationOptions element 1, 1.031, is replaced by one "
        "plus the mean safe return of FINANCIAL PARAMETERS.xls table 3, %.6g (ExpectationOptions "
        "element 10 is below 0.5)\n",
        rate);
    EXPECT_EQ(loaded.out.str().find(line) != std::string::npos, replaced) << loaded.out.str();
    if (replaced) EXPECT_NE(rate, 1.031);
    else EXPECT_EQ(rate, 1.031);
  }
}

// A comparison job whose base population is not there stops as it is
// loaded, naming the folder and the file, not after its simulation; with the
// base in place it loads. The decile differences' base in the folder of an
// earlier run (AnalysisOptions 40), the high-level differences' in the
// base-files folder.
TEST(LoadJobSteps, AMissingBasePopulationStopsTheLoadNamingFolderAndFile) {
  struct Case {
    const char* differences;
    std::vector<std::pair<int, int>> analyses;
    const char* job_settings;  // the decile differences need a start from a saved population
    bool in_earlier_run;
  };
  const Case cases[] = {
      {"decile differences", {{34, 1}, {35, 1}, {40, 1}}, "0,0,0,1,0,0,0,0,3000,2015,0,0,0,0",
       true},
      {"high-level differences", {{73, 1}, {74, 1}}, "0,0,0,0,0,0,1,0,3000,2015,0,0,0,0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.differences);
    TempRoot root;
    const std::filesystem::path example = std::filesystem::path(EXAMPLES_DIR) / "uk";
    std::filesystem::copy(example / "Job File1", root.path() / "Job File1");
    std::filesystem::copy(example / "base_files", root.path() / "base_files",
                          std::filesystem::copy_options::recursive);
    const auto book = root.path() / "Job File1";
    for (const auto& [element, value] : c.analyses)
      set_job_table_cell(book, column::AnalysisOptions, element, value);
    set_settings_row(book, "base_simulation_name", "earlier_run");
    set_settings_row(book, "job_settings", c.job_settings);
    const std::filesystem::path folder = c.in_earlier_run
                                             ? root.path() / "simulations" / "earlier_run"
                                             : root.path() / "base_files" / "uk";
    std::ostringstream out;
    std::istringstream in;
    {
      ::Run run(out, in, root.path());
      Job job(run);
      const auto lines = fatal_lines([&] { load_job(job, "Job File1", kFirstLoad, false); });
      ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines[0]);
      EXPECT_EQ(lines[0], "the base population of job \"" + trim_right(job.settings.job_name) +
                              "\" for its " + c.differences + " is missing: the folder " +
                              folder.string() + " holds no file popn_reference.dat");
    }
    // A job that starts from a saved population has its own start read at
    // load as well, whole, from its base-files folder: with the base in the
    // earlier run's folder, that start must be there too for the load to go
    // through (here a stream set of no rows: its files are empty but for
    // the one risky return of its year), and so must its stored draws, which
    // the load checks too: a stream set of zeros, as long as the load's
    // check of an empty one says it must be.
    const std::filesystem::path start = root.path() / "base_files" / "uk";
    std::ofstream(start / "innov_reference.dat") << "5000\r\n  20\r\n  20\r\n1\r\n";
    std::ofstream(start / "sim_innov1.uft", std::ios::binary) << "";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "popn_reference.dat") << "0\n1\n2015\n2015\n2015\n0\n";
    std::ofstream(start / "popn_reference.dat") << "1\n0\n2015\n2015\n2015\n0\n";
    for (const SavedVariable& v : saved_population_catalogue())
      std::ofstream(saved_file_path(start, v.name, StorageForm::kStream), std::ios::binary)
          << (v.section == SavedSection::kRiskyReturn ? std::string(8, '\0') : "");
    if (c.in_earlier_run) {
      ::Run run(out, in, root.path());
      Job job(run);
      const auto lines = fatal_lines([&] { load_job(job, "Job File1", kFirstLoad, false); });
      ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines[0]);
      EXPECT_EQ(lines[0], "error reading unformatted innovations");
      const std::string calls_for = "calls for ";
      const std::size_t at = lines[1].find(calls_for);
      ASSERT_NE(at, std::string::npos) << lines[1];
      const long long values = std::stoll(lines[1].substr(at + calls_for.size()));
      ASSERT_LT(values, 100000000LL);
      std::ofstream(start / "sim_innov1.uft", std::ios::binary)
          << std::string(static_cast<std::size_t>(values) * 8, '\0');
    }
    ::Run run(out, in, root.path());
    Job job(run);
    EXPECT_NO_THROW(load_job(job, "Job File1", kFirstLoad, false));
  }
}

TEST(LoadJobSteps, YearFrameAndPensionAxesRunInTheLoad) {
  TempRoot root;
  with({{SF, 4, 12}, {column::GridOptions, 4, -7}}).write(root);
  Loaded l(root);
  EXPECT_EQ(l.job.settings.reference_year, 2015);
  EXPECT_EQ(l.job.population.projection_years, 12);
  // Lower bound off: every age 0, and a negative wealth bound widened to 5.
  EXPECT_EQ(l.job.options.schedules.column11(1), 0.0);
  EXPECT_EQ(l.job.options.GridOptions(4), 5.0);
}
