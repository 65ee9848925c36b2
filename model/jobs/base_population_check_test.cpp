// A job that would compare a base population with itself stops at load: its
// own folder, where it saves its population (or, solving only, from which its
// analyses read it), is the folder of its base. Run on the bundled example
// with its comparisons switched on, before the job writes anything: the
// base's folder is left as it was, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "jobs/job_loop.h"
#include "testing/job_workbook.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the bundled root directories"
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kAnalysisOptions = 40;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets the first value of the settings row `key`.
void set_setting(const fs::path& book, const std::string& key, const std::string& value) {
  const fs::path sheet = book / "settings.csv";
  std::istringstream lines(read_text(sheet));
  std::ostringstream out;
  bool found = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + ",", 0) == 0) {
      const std::size_t end = line.find(',', key.size() + 1);
      line = key + "," + value + (end == std::string::npos ? "" : line.substr(end));
      found = true;
    }
    out << line << '\n';
  }
  ASSERT_TRUE(found) << key;
  std::ofstream(sheet, std::ios::binary | std::ios::trunc) << out.str();
}

// Sets value k of the settings row job_settings.
void set_job_setting(const fs::path& book, int k, const std::string& value) {
  const fs::path sheet = book / "settings.csv";
  std::istringstream lines(read_text(sheet));
  int row = 0;
  for (std::string line; std::getline(lines, line);) {
    ++row;
    if (line.rfind("job_settings,", 0) == 0) return set_sheet_cell(sheet, row, k + 1, value);
  }
  FAIL() << "no job_settings row";
}

// Every file under `folder` with its bytes.
std::map<std::string, std::string> files_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = read_text(entry.path());
  return files;
}

// A saved base as a run leaves it: the header, a variable file and the copy
// of its job workbook.
void write_saved_base(const fs::path& folder) {
  fs::create_directories(folder / "Job File1");
  std::ofstream(folder / "popn_reference.dat") << "0\n4500\n2015\n2024\n2015\n2024\n";
  std::ofstream(folder / "net.csv") << "1.5,2.5\n";
  std::ofstream(folder / "Job File1" / "settings.csv") << "job_name,uk_example\n";
}

struct Case {
  const char* name;
  std::vector<std::pair<int, std::string>> analysis_cells;  // AnalysisOptions element, value
  std::vector<std::pair<int, std::string>> model_cells;     // ModelOptions element, value
  std::string base_simulation_name;
  std::string base_files_set;  // "" the example's; otherwise a link to simulations/uk_example
  std::vector<std::string> expected;  // the stop's lines; none: the check lets the job load
};

const std::vector<std::pair<int, std::string>> kDecileDifferences = {
    {34, "1"}, {35, "1"}, {36, "1"}, {38, "2020"}, {39, "2024"}, {40, "1"}};
const std::vector<std::pair<int, std::string>> kHighLevelDifferences = {
    {73, "1"}, {74, "1"}, {75, "1"}, {76, "2020"}};

TEST(BasePopulationCheck, AJobThatWouldCompareItsBaseWithItselfStopsAtLoadLeavingTheBaseWhole) {
  const Case cases[] = {
      {"the decile base named by the job's own name", kDecileDifferences, {}, "uk_example", "",
       {"job \"uk_example\" would save its population into ",
        "simulations/uk_example, where the base population of its decile differences lies: the "
        "base would be replaced and compared with itself\n"
        "the base's folder is named by base_simulation_name \"uk_example\" (AnalysisOptions element "
        "40 at 0.5 or more); expected the comparing job to have a job_name of its own (settings.csv), "
        "other than the base's\n"
        "press enter to exit\n"}},
      {"the decile base of another run", kDecileDifferences, {}, "uk_base_run", "", {}},
      {"a base-files set that is a link to the job's folder, high-level differences",
       kHighLevelDifferences, {}, "", "uk_link",
       {"job \"uk_example\" would save its population into ",
        "where the base population of its high-level differences lies: the base would be replaced "
        "and compared with itself\n"
        "the base's folder is named by base_files_set_name \"uk_link\"; expected the comparing job "
        "to have a job_name of its own"}},
      {"the same set for the decile base (element 40 at 0)",
       {{34, "1"}, {35, "1"}, {36, "1"}, {38, "2020"}, {39, "2024"}}, {}, "", "uk_link",
       {"where the base population of its decile differences lies",
        "named by base_files_set_name \"uk_link\" (AnalysisOptions element 40 below 0.5)"}},
      {"a job that only solves, its analyses reading its own folder", kDecileDifferences,
       {{29, "0"}}, "uk_example", "",
       {"job \"uk_example\" analyses the population saved in ",
        "simulations/uk_example, where the base population of its decile differences lies: it "
        "would be compared with itself\n"}},
      {"a job that saves no population (ModelOptions element 59)", kDecileDifferences,
       {{59, "1"}}, "uk_example", "", {}},
      {"no differences asked for", {{34, "1"}, {36, "1"}, {38, "2020"}, {39, "2024"}}, {},
       "uk_example", "", {}},
  };
  for (const Case& c : cases) {
    TempRoot root;
    const fs::path example = fs::path(EXAMPLES_DIR) / "uk";
    for (const char* part : {"Job File1", "base_files", "analysis_files"})
      fs::copy(example / part, root.path() / part, fs::copy_options::recursive);
    const fs::path book = root.path() / "Job File1";
    const fs::path base = root.path() / "simulations" / "uk_example";
    write_saved_base(base);
    write_saved_base(root.path() / "simulations" / "uk_base_run");
    for (const auto& [element, value] : c.analysis_cells)
      set_job_table_cell(book, kAnalysisOptions, element, value);
    for (const auto& [element, value] : c.model_cells)
      set_job_table_cell(book, column::ModelOptions, element, value);
    // Started from a saved population with its stored innovations, as a
    // comparing job is: one started from the cross-section has its
    // differences turned off by a rule.
    set_job_setting(book, 4, "1");
    set_job_setting(book, 7, "0");
    if (!c.base_simulation_name.empty()) set_setting(book, "base_simulation_name", c.base_simulation_name);
    if (!c.base_files_set.empty()) {
      fs::create_directory_symlink("../simulations/uk_example", root.path() / "base_files" / c.base_files_set);
      set_setting(book, "base_files_set_name", c.base_files_set);
    }
    const auto before = files_of(base);
    ScopedThreadCount threads(2);
    std::ostringstream out;
    std::istringstream in;
    EXPECT_EQ(run_model(out, in, root.path()), 1) << c.name;
    const std::string console = out.str();
    if (c.expected.empty()) {
      EXPECT_EQ(console.find("compared with itself"), std::string::npos) << c.name << "\n" << console;
      // The load goes on past the check, to the saved population it would
      // start from, which this root's base-files set does not hold.
      EXPECT_NE(console.find("unable to open file that records reference population bounds"),
                std::string::npos)
          << c.name << "\n" << console;
    } else {
      for (const std::string& line : c.expected)
        EXPECT_NE(console.find(line), std::string::npos) << c.name << "\n" << line << "\n" << console;
      EXPECT_EQ(files_of(base), before) << c.name;
    }
  }
}

}  // namespace
