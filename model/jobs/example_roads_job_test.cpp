// The bundled UK job on two roads an analyst takes beside its own: a longer
// job started from the population and draws a shorter run saved, and the
// test of the demographic routines on its starting cross-section.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/fatal.h"
#include "jobs/job_loop.h"
#include "testing/example_root.h"
#include "testing/number_csv.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

namespace fs = std::filesystem;

// Job-table columns of the option records set here.
constexpr int kEconomyOptions = 28, kInnovationOptions = 32, kGridOptions = 34,
              kAnalysisOptions = 40, kSimulationFrameOptions = 42;

using Cells = std::vector<std::tuple<int, int, std::string>>;

struct RunResult {
  int status = -1;
  std::string console;
};

// Runs the job workbook of `root` as it stands, with `cells` set first and
// the job_settings row replaced when given.
RunResult run_example_job(const TempRoot& root, const Cells& cells,
                          const std::string& job_settings = "", int threads = 8) {
  const fs::path book = root.path() / "Job File1";
  for (const auto& [column, row, value] : cells) set_job_table_cell(book, column, row, value);
  if (!job_settings.empty()) set_settings_row(book, "job_settings", job_settings);
  ScopedThreadCount scoped(threads);
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  run.uniform_generator.use_seed(2015);
  // A stop reaches the test as the program's entry would catch it: its lines
  // join the console, with the status the program would end with.
  RunResult result;
  try {
    result.status = run_all_jobs(run);
  } catch (const ProgramEnd& end) {
    result.status = 0;
    for (const std::string& line : end.lines()) out << line << '\n';
  } catch (const FatalStop& stop) {
    result.status = 1;
    for (const std::string& line : stop.lines()) out << line << '\n';
  }
  result.console = out.str();
  return result;
}

fs::path saved_job(const TempRoot& root) { return root.path() / "simulations" / "uk_example"; }

// The example's saved years 2015-2018 with their draws (saved in the stream
// form with the grids), put in the base files as the population and the
// stored innovations a later job starts from.
void save_a_shorter_run_as_the_base(const TempRoot& root) {
  copy_example_root(fs::path(EXAMPLES_DIR) / "uk", root);
  const RunResult shorter = run_example_job(
      root, {{kGridOptions, 19, "1"}, {kSimulationFrameOptions, 4, "4"}},
      "0,0,0,0,0,1,1,0,3000,2015,0,0,0,0");
  ASSERT_EQ(shorter.status, 0) << shorter.console;
  const fs::path base = root.path() / "base_files" / "uk";
  for (const auto& entry : fs::directory_iterator(saved_job(root))) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".csv" || name == "popn_reference.dat" ||
        name == "innov_reference.dat" || name == "sim_innov1.uft")
      fs::copy_file(entry.path(), base / name, fs::copy_options::overwrite_existing);
  }
  fs::remove_all(saved_job(root));
}

// A job of 2015-2024 started from the saved population of a run of 2015-2018
// and its stored draws: the draws hold the ages, not the years, so they serve
// the longer job, which simulates all ten years. The set does not record its
// child-age planes (20 here, DemographicOptions element 6 = 19): a job that
// names others in InnovationOptions element 6 is stopped when the draws are
// read, before any simulation, with the number that fits the file.
TEST(ExampleRoads, ALongerJobStartsFromAShorterSavedRunAndItsDraws) {
  TempRoot root;
  save_a_shorter_run_as_the_base(root);
  const std::string from_saved = "0,0,0,1,0,0,0,0,3000,2015,0,0,0,0";

  const RunResult wrong_planes =
      run_example_job(root, {{kSimulationFrameOptions, 4, "10"}}, from_saved);
  EXPECT_EQ(wrong_planes.status, 1);
  EXPECT_NE(wrong_planes.console.find(
                "they are the values of a set of 20 child-age planes, stored by a job with "
                "DemographicOptions element 6 = 19; this job's InnovationOptions element 6, 0, "
                "reads 1"),
            std::string::npos)
      << wrong_planes.console;
  EXPECT_EQ(wrong_planes.console.find("health projection"), std::string::npos);
  EXPECT_EQ(wrong_planes.console.find("completed simulation of population"), std::string::npos);

  const RunResult longer = run_example_job(root, {{kInnovationOptions, 6, "19"}}, from_saved);
  ASSERT_EQ(longer.status, 0) << longer.console;
  EXPECT_NE(longer.console.find("completed simulation of population"), std::string::npos);
  const std::vector<std::vector<double>> age = read_number_csv(saved_job(root) / "age.csv");
  ASSERT_FALSE(age.empty());
  int present_in_2024 = 0;
  for (const std::vector<double>& row : age) {
    ASSERT_EQ(row.size(), 10u);
    present_in_2024 += row[9] > 0.5;
  }
  EXPECT_GT(present_in_2024, 2000);
}

// The values of a saved set's per-year file by row, in either form.
std::vector<std::vector<double>> saved_values(const fs::path& folder, const std::string& name) {
  if (fs::exists(folder / (name + ".csv"))) return read_number_csv(folder / (name + ".csv"));
  std::ifstream header(folder / "popn_reference.dat");
  int flag = 0, rows = 0, first = 0, last = 0;
  header >> flag >> rows >> first >> last;
  const int years = last - first + 1;
  std::ifstream in(folder / (name + ".uft"), std::ios::binary);
  std::vector<double> values(static_cast<std::size_t>(rows) * years);
  in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * 8));
  std::vector<std::vector<double>> by_row(rows, std::vector<double>(years));
  for (int year = 0; year < years; ++year)
    for (int row = 0; row < rows; ++row) by_row[row][year] = values[year * rows + row];
  return by_row;
}

// The example's run of 2015-2018 saved in the storage form given
// (SimulationFrameOptions element 7), put with its draws in the base files.
// Returns the base-files folder, or nothing when the run stopped.
fs::path save_a_four_year_run_as_the_base(const TempRoot& root, const char* storage) {
  copy_example_root(fs::path(EXAMPLES_DIR) / "uk", root);
  const RunResult run = run_example_job(
      root, {{kSimulationFrameOptions, 4, "4"}, {kSimulationFrameOptions, 7, storage}},
      "0,0,0,0,0,1,1,0,3000,2015,0,0,0,0");
  if (run.status != 0) {
    ADD_FAILURE() << run.console;
    return {};
  }
  const fs::path base = root.path() / "base_files" / "uk";
  for (const auto& entry : fs::directory_iterator(saved_job(root)))
    if (entry.is_regular_file())
      fs::copy_file(entry.path(), base / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
  fs::remove_all(saved_job(root));
  return base;
}

const char* const kFromSavedSet = "0,0,0,1,0,0,0,0,3000,2015,0,0,0,0";

// A job that starts a year after its saved population's first year: the
// saved set of 2015-2018 (in each storage form) starts a job of 2016-2018.
// The year before the start is history as the set holds it, also for the
// adults who are there in 2015 and not in 2016 (they died or left in 2015):
// their region and age of 2015 stay, and nothing is drawn back from a year
// in which they are absent.
TEST(ExampleRoads, AJobStartsAYearAfterItsSavedPopulationBegins) {
  for (const char* storage : {"0", "1"}) {
    SCOPED_TRACE(std::string("SimulationFrameOptions element 7 = ") + storage);
    TempRoot root;
    const fs::path base = save_a_four_year_run_as_the_base(root, storage);
    ASSERT_FALSE(base.empty());
    const std::vector<std::vector<double>> saved_age = saved_values(base, "age");
    const std::vector<std::vector<double>> saved_region = saved_values(base, "region");
    int gone_after_2015 = 0;
    for (const std::vector<double>& row : saved_age) gone_after_2015 += row[0] > 0.1 && !(row[1] > 0.1);
    ASSERT_GT(gone_after_2015, 0);

    const RunResult later = run_example_job(
        root,
        {{kSimulationFrameOptions, 3, "2016"}, {kSimulationFrameOptions, 4, "3"},
         {kSimulationFrameOptions, 7, "0"}, {kInnovationOptions, 6, "19"}},
        kFromSavedSet);
    ASSERT_EQ(later.status, 0) << later.console;
    EXPECT_NE(later.console.find("completed simulation of population"), std::string::npos);
    const std::vector<std::vector<double>> age = saved_values(saved_job(root), "age");
    const std::vector<std::vector<double>> region = saved_values(saved_job(root), "region");
    ASSERT_FALSE(age.empty());
    ASSERT_LE(age.size(), saved_age.size());
    ASSERT_EQ(region.size(), age.size());
    int present_in_2018 = 0;
    for (std::size_t row = 0; row < age.size(); ++row) {
      ASSERT_EQ(age[row].size(), 4u);  // 2015 kept, then 2016-2018
      EXPECT_EQ(age[row][0], saved_age[row][0]) << "row " << row + 1;
      EXPECT_EQ(region[row][0], saved_region[row][0]) << "row " << row + 1;
      present_in_2018 += age[row][3] > 0.5;
    }
    EXPECT_GT(present_in_2018, 2000);
  }
}

// A fault in any variable file of the saved set a job starts from stops the
// job at its load, with the reader's message naming the file and the value,
// before the solve: here a NaN in the first year of w or age, of a text set
// and of a stream set. The set's first year is all the load checked before.
TEST(ExampleRoads, AFaultInASavedSetStopsTheJobBeforeItsSolve) {
  struct Case {
    const char* storage;
    const char* file;
    const char* first_line;
    const char* fault;  // what the reader says of the file
  };
  const Case cases[] = {
      {"0", "w.csv", "Error in loading population characteristics",
       "line 1, value 1 (\"nan\"): expected a finite number"},
      {"0", "age.csv", "Error in loading population characteristics",
       "line 1, value 1 (\"nan\"): expected a finite number"},
      {"1", "w.uft", "generic error reading simulated output",
       "value 1 (row 1, column 1) is nan; expected a finite number"},
      {"1", "age.uft", "generic error reading simulated output",
       "value 1 (row 1, column 1) is nan; expected a finite number"},
  };
  for (const char* storage : {"0", "1"}) {
    TempRoot root;
    const fs::path base = save_a_four_year_run_as_the_base(root, storage);
    ASSERT_FALSE(base.empty());
    for (const Case& c : cases) {
      if (std::string(c.storage) != storage) continue;
      SCOPED_TRACE(c.file);
      const fs::path file = base / c.file;
      std::ifstream in(file, std::ios::binary);
      const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      in.close();
      std::string bad = good;
      if (fs::path(c.file).extension() == ".csv") {
        bad.replace(0, bad.find_first_of(",\n"), "nan");
      } else {
        const double nan = std::nan("");
        bad.replace(0, 8, reinterpret_cast<const char*>(&nan), 8);
      }
      std::ofstream(file, std::ios::binary) << bad;
      const RunResult run = run_example_job(root, {{kInnovationOptions, 6, "19"}}, kFromSavedSet);
      std::ofstream(file, std::ios::binary) << good;
      EXPECT_EQ(run.status, 1);
      const std::string stop =
          std::string(c.first_line) + "\nfile \"" + file.string() + "\": " + c.fault + "\n";
      EXPECT_NE(run.console.find(stop), std::string::npos) << run.console;
      EXPECT_EQ(run.console.find("completed full grid calculation"), std::string::npos);
    }
    // The set as saved starts the job, from the values read at its load.
    const RunResult whole = run_example_job(root, {{kInnovationOptions, 6, "19"}}, kFromSavedSet);
    EXPECT_EQ(whole.status, 0) << whole.console;
  }
}

// A start that the saved set or its stored draws cannot serve is refused at
// the job's load, before the solve, naming the file and what is wrong: a
// first simulated year after the set's last, and the draws missing, cut
// short, of another job (fewer rows) or with a damaged planes record.
TEST(ExampleRoads, AStartTheSavedSetOrItsDrawsCannotServeStopsAtTheLoad) {
  TempRoot root;
  save_a_shorter_run_as_the_base(root);
  const fs::path base = root.path() / "base_files" / "uk";
  const fs::path pristine = root.path() / "pristine_base";
  fs::copy(base, pristine, fs::copy_options::recursive);
  const fs::path book = root.path() / "Job File1", pristine_book = root.path() / "pristine_book";
  fs::copy(book, pristine_book, fs::copy_options::recursive);
  const fs::path draws = base / "sim_innov1.uft";
  const struct {
    const char* name;
    void (*spoil)(const fs::path& base);
    Cells cells;
    std::vector<std::string> expected;  // lines the console shows, in order
  } cases[] = {
      {"a first simulated year after the set's last", nullptr,
       {{kSimulationFrameOptions, 3, "2019"}, {kSimulationFrameOptions, 4, "3"}},
       {"the saved population in \"" + base.string() +
            "\" holds the years 2015 to 2018 (popn_reference.dat), and the first simulated year 2019 is after "
            "its last",
        "expected a first simulated year (SimulationFrameOptions element 3) from 2015 to 2018"}},
      {"no innov_reference.dat", [](const fs::path& b) { fs::remove(b / "innov_reference.dat"); }, {},
       {"unable to open file that records innovation population bounds",
        "the file \"" + (base / "innov_reference.dat").string() + "\" cannot be opened: No such file or directory"}},
      {"the draws cut short",
       [](const fs::path& b) { fs::resize_file(b / "sim_innov1.uft", fs::file_size(b / "sim_innov1.uft") - 8); },
       {}, {"error reading unformatted innovations", "\"" + draws.string() + "\" holds "}},
      {"the draws of a job of 2000 rows, fewer than this one's", [](const fs::path& b) {
         std::ofstream(b / "innov_reference.dat", std::ios::binary) << "2000\r\n  20\r\n 100\r\n1\r\n"; },
       {}, {"the stored innovations in \"" + base.string() + "\" hold 2000 population rows (innov_reference.dat),",
            " rows of this job; expected a set stored by a job of at least as many rows"}},
      {"a damaged planes record",
       [](const fs::path& b) { std::ofstream(b / "sim_innov1.uft.planes") << "planes twenty\n"; }, {},
       {"the record of the child-age planes of the stored innovations cannot be read",
        "file \"" + draws.string() + ".planes\": expected the line \"planes <whole number of 1 or more>\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [kept, used] : {std::pair{pristine, base}, std::pair{pristine_book, book}}) {
      fs::remove_all(used);
      fs::copy(kept, used, fs::copy_options::recursive);
    }
    if (c.spoil) c.spoil(base);
    Cells cells = c.cells;
    cells.emplace_back(kInnovationOptions, 6, "19");
    const RunResult run = run_example_job(root, cells, kFromSavedSet);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console.find("completed full grid calculation"), std::string::npos) << run.console;
    std::size_t at = 0;
    for (const std::string& line : c.expected) {
      const std::size_t found = run.console.find(line, at);
      EXPECT_NE(found, std::string::npos) << "expected \"" << line << "\" in\n" << run.console;
      if (found != std::string::npos) at = found + line.size();
    }
  }
}

// The test of the demographic routines (AnalysisOptions element 48 = 2) on
// the example's starting cross-section: each person keeps its first drawn
// history, the couples of the data stay couples, and the births per person of
// every birth cohort 1915-2005 are written to dem_results.csv.
TEST(ExampleRoads, TheDemographicTestRunsOnTheStartingCrossSection) {
  TempRoot root;
  copy_example_root(fs::path(EXAMPLES_DIR) / "uk", root);
  const RunResult run =
      run_example_job(root, {{kAnalysisOptions, 48, "2"}, {kAnalysisOptions, 49, "2005"}});
  EXPECT_NE(run.console.find("completed demographic analysis"), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("problem in identifying spouse"), std::string::npos);
  const std::vector<std::vector<double>> births = read_number_csv(saved_job(root) / "dem_results.csv");
  ASSERT_EQ(births.size(), 91u);
  for (std::size_t k = 0; k < births.size(); ++k) {
    ASSERT_EQ(births[k].size(), 1u);
    EXPECT_TRUE(std::isfinite(births[k][0]) && births[k][0] >= 0.0) << 1915 + k;
  }
  // Cohorts born 1940-1970 have had their children by 2015 and hold dozens of
  // persons each: about one birth per person, as the birth tables give.
  for (int year = 1940; year <= 1970; ++year) {
    const double mean = births[static_cast<std::size_t>(year - 1915)][0];
    EXPECT_GT(mean, 0.5) << year;
    EXPECT_LT(mean, 2.5) << year;
  }
}

// Every file of a folder and its subfolders by its relative name, as bytes.
std::map<std::string, std::string> folder_bytes(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), folder).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// The example in one sweep over all its years (no international migration,
// EconomyOptions element 66 = 0): every age of the life course steps the
// rows of ten birth years at once, in ten columns, and a couple born a year
// apart is stepped in neighbouring columns, each partner's step reaching the
// other's row. At 8 threads the grids and the saved population are the bytes
// of the serial loop over the rows in row order (the run at 1 thread).
TEST(ExampleRoads, OneSweepOverTheYearsGivesTheSerialRowOrderAtEightThreads) {
  std::map<std::string, std::string> serial;
  for (const int threads : {1, 8}) {
    TempRoot root;
    copy_example_root(fs::path(EXAMPLES_DIR) / "uk", root);
    const RunResult run =
        run_example_job(root, {{kGridOptions, 19, "1"}, {kEconomyOptions, 66, "0"}}, "", threads);
    ASSERT_EQ(run.status, 0) << run.console;
    const fs::path job = saved_job(root);
    std::map<std::string, std::string> files = folder_bytes(job);
    for (const char* analysis : {"anals", "long_file"})  // the analyses write their times
      std::erase_if(files, [&](const auto& f) { return f.first.rfind(analysis, 0) == 0; });
    std::erase_if(files, [](const auto& f) { return f.first.ends_with(".xls"); });
    ASSERT_GT(files.count("region.csv"), 0u);
    ASSERT_GT(files.count("grids/1.uft"), 0u);
    if (threads == 1) {
      serial = std::move(files);
      continue;
    }
    ASSERT_EQ(files.size(), serial.size());
    for (const auto& [name, bytes] : serial) EXPECT_TRUE(files[name] == bytes) << name;
  }
}

}  // namespace
