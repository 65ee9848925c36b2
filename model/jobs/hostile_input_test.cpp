// The bundled example with one input spoiled, as an analyst might spoil it:
// each is refused at load, before the solve, with a stop that names the
// file, the record and the item (the program then exits with status 1).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "jobs/job_loop.h"
#include "testing/example_root.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAnalysisOptions = 40;
constexpr int kHousingParameters = 36;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Each starting record is 80 numbers (four lines of 20).
constexpr int kFieldsPerRecord = 80;

// Sets field `field` of starting record `record` to `to`, whatever the
// example holds there, so the spoiling follows the records when the example
// is regenerated.
void set_starting_field(const fs::path& root, int record, int field, const std::string& to) {
  const fs::path file = root / "base_files/uk/starting_pop.dat";
  std::string text = read_text(file);
  const long target = static_cast<long>(record - 1) * kFieldsPerRecord + (field - 1);
  long index = -1;
  std::size_t at = 0;
  while (true) {
    at = text.find_first_not_of(" \t\r\n", at);
    ASSERT_NE(at, std::string::npos) << "record " << record << " field " << field << " is past the end";
    const std::size_t end = std::min(text.find_first_of(" \t\r\n", at), text.size());
    if (++index == target) {
      text.replace(at, end - at, to);
      break;
    }
    at = end;
  }
  write_text(file, text);
}

// The text the example holds in field `field` of starting record `record`.
std::string starting_field(const fs::path& root, int record, int field) {
  std::istringstream in(read_text(root / "base_files/uk/starting_pop.dat"));
  std::string token;
  for (long k = 0; k <= static_cast<long>(record - 1) * kFieldsPerRecord + (field - 1); ++k) in >> token;
  return token;
}

struct HostileCase {
  const char* input;
  std::function<void(const fs::path& root)> spoil;
  std::vector<std::string> expected;  // lines the console must show, in order
};

// The records of the example's first couple (two records of one unit,
// 2 adults each) and its first two single records, with their persons.
struct ExampleUnits {
  int couple = 1, single = 0, second_single = 0;
  std::string person(int record) const { return starting_field(fs::path(EXAMPLES_DIR) / "uk", record, 1); }
  std::string unit(int record) const { return starting_field(fs::path(EXAMPLES_DIR) / "uk", record, 2); }
  std::string adults(int record) const { return starting_field(fs::path(EXAMPLES_DIR) / "uk", record, 5); }
  ExampleUnits() {
    while (!(adults(couple) == "2" && unit(couple) == unit(couple + 1))) ++couple;
    int record = 1;
    while (adults(record) != "1") ++record;
    single = record++;
    while (adults(record) != "1") ++record;
    second_single = record;
  }
};

TEST(HostileInputs, EachSpoiledInputStopsAtLoadNamingWhatIsWrong) {
  const std::string sp = "base_files/uk/starting_pop.dat";
  const ExampleUnits u;
  const int c = u.couple, s1 = u.single, s2 = u.second_single;
  const std::string three_records =
      s1 < c ? "records " + std::to_string(s1) + ", " + std::to_string(c) + " and " + std::to_string(c + 1) +
                   " (persons " + u.person(s1) + ", " + u.person(c) + " and " + u.person(c + 1) + ")"
             : "records " + std::to_string(c) + ", " + std::to_string(c + 1) + " and " + std::to_string(s1) +
                   " (persons " + u.person(c) + ", " + u.person(c + 1) + " and " + u.person(s1) + ")";
  const HostileCase cases[] = {
      {"a record of a couple whose partner record is in another unit",
       [&](const fs::path& root) { set_starting_field(root, c + 1, 2, "999999"); },
       {"problem loading in data for reference population cross-section",
        "starting_pop.dat\": record " + std::to_string(c) + " (person " + u.person(c) +
            ") gives 2 adults (field 5), but no other of the 3000 records read shares its benefit unit " +
            u.unit(c) + " (field 2)",
        "expected both records of each couple among the records read: the first 3000 of starting_pop.dat"}},
      {"a single adult's record in a couple's unit",
       [&](const fs::path& root) { set_starting_field(root, s1, 2, u.unit(c)); },
       {"problem loading in data for reference population cross-section",
        "starting_pop.dat\": " + three_records + " share benefit unit " + u.unit(c) + " (field 2)",
        "expected one record of a single adult, or the two records of a couple, to a unit"}},
      {"two single adults' records in one unit",
       [&](const fs::path& root) { set_starting_field(root, s2, 2, u.unit(s1)); },
       {"problem loading in data for reference population cross-section",
        "starting_pop.dat\": records " + std::to_string(s1) + " and " + std::to_string(s2) + " (persons " +
            u.person(s1) + " and " + u.person(s2) + ") share benefit unit " + u.unit(s1) +
            " (field 2), but field 5 gives each of them one adult (1 and 1)"}},
      {"a couple whose partner record gives 1 adult",
       [&](const fs::path& root) { set_starting_field(root, c + 1, 5, "1"); },
       {"problem loading in data for reference population cross-section",
        "starting_pop.dat\": records " + std::to_string(c) + " and " + std::to_string(c + 1) + " (persons " +
            u.person(c) + " and " + u.person(c + 1) + ") share benefit unit " + u.unit(c) +
            " (field 2) but disagree on the number of adults (field 5): 2 and 1",
        "expected 2 adults on both records of a couple, or a unit of its own for each single adult"}},
      {"a folder named starting_pop.dat",
       [&](const fs::path& root) {
         fs::remove(root / sp);
         fs::create_directories(root / sp);
       },
       {"unable to find file that describes starting population", "characteristics in root directory",
        "cannot be opened: Is a directory"}},
      {"region 9 in record 1 (the job has 3 regions)",
       [&](const fs::path& root) { set_starting_field(root, 1, 8, "9"); },
       {"regional identifier too high for at least one", "starting_pop.dat\", record 1: region 9 (field 8); expected 1 to 3"}},
      {"a decimal comma in record 1",
       [&](const fs::path& root) {
         // A comma in field 11 moves field 35 (0 in the example) into the
         // health state's place.
         ASSERT_EQ(starting_field(root, 1, 35), "0");
         std::string wage = starting_field(root, 1, 11);
         ASSERT_NE(wage.find('.'), std::string::npos) << wage;
         wage[wage.find('.')] = ',';
         set_starting_field(root, 1, 11, wage);
       },
       {"assigned a health state of zero", "starting_pop.dat\", record 1: health state 0 (field 36); expected 1 or more",
        "a decimal comma"}},
      {"health state 0 in record 1",
       [&](const fs::path& root) { set_starting_field(root, 1, 36, "0"); },
       {"assigned a health state of zero", "record 1: health state 0 (field 36)"}},
      {"a negative pension value in record 2",
       [&](const fs::path& root) { set_starting_field(root, 2, 23, "-50000"); },
       {"problem loading in data for reference population cross-section",
        "starting_pop.dat\", record 2: occupational pension -50000 (field 23); expected 0 or more"}},
      {"age 0 in record 2",
       [&](const fs::path& root) { set_starting_field(root, 2, 3, "0"); },
       {"problem loading in data for reference population cross-section", "record 2: age 0 is below 1"}},
      {"a word among the numbers of record 3",
       [&](const fs::path& root) { set_starting_field(root, 3, 3, "fifty"); },
       {"starting_pop.dat"}},
      {"a negative social rent",
       [&](const fs::path& root) { set_job_table_cell(root / "Job File1", kHousingParameters, 137, "-50"); },
       {"rent costs are negative - check model parameters",
        "HousingParameters element 137 (social rent, one room, other units from the age of element 133) is -50; "
        "expected a weekly rent of 0 or more",
        "in this project's job workbook: HousingParameters element 137 (job_table.csv column 36, row 138)"}},
      {"a negative rent index",
       [&](const fs::path& root) {
         // Sheet row 2 is the first year; the column after the years is series 1.
         set_sheet_cell(root / "base_files/uk/FINANCIAL PARAMETERS/yearly_series.csv", 2, 9, "-0.8626");
       },
       {"rent costs are negative - check model parameters",
        "the rent index (series 8 of sheet yearly_series of FINANCIAL PARAMETERS) is -", "; expected 0 or more"}},
      {"a negative mortgage payment rate",
       [&](const fs::path& root) { set_job_table_cell(root / "Job File1", kHousingParameters, 131, "-0.06"); },
       {"mortgage costs are negative - check model parameters",
        "HousingParameters element 131 (the mortgage payment rate, a share of the debt) is -0.06; expected a rate "
        "of 0 or more",
        "HousingParameters element 131 (job_table.csv column 36, row 132)"}},
      {"a negative housing share of wealth at age 20",
       [&](const fs::path& root) { set_job_table_cell(root / "Job File1", 9, 1, "-0.1"); },
       {"the housing share of wealth is negative - check model parameters",
        "job_table.csv column 9, row 2 (age 20): -0.1; expected a share from 0 to 1"}},
      {"a housing share of wealth above 1 at age 45",
       [&](const fs::path& root) { set_job_table_cell(root / "Job File1", 9, 26, "1.5"); },
       {"the housing share of wealth is above 1 - check model parameters",
        "job_table.csv column 9, row 27 (age 45): 1.5; expected a share from 0 to 1"}},
      {"a negative full-time childcare cost",
       [&](const fs::path& root) { set_job_table_cell(root / "Job File1", column::EconomyOptions, 18, "-10"); },
       {"childcare costs are negative - check model parameters",
        "EconomyOptions element 18 (full-time childcare, children aged 0 to 2) is -10; expected a weekly cost of 0 "
        "or more"}},
      {"a negative employee contribution rate of the occupational scheme",
       [&](const fs::path& root) { set_job_table_cell(root / "Job File1", column::PensionOptions, 174, "-0.05"); },
       {"negative pension contribution rate - check model parameters",
        "PensionOptions element 174 (the employee rate of the occupational scheme, private sector) is -0.05; "
        "expected a contribution rate of 0 or more",
        "PensionOptions element 174 (job_table.csv column 27, row 175)"}},
      {"high-level statistics of 2020 and 2030 (the job simulates 2015 to 2024)",
       [&](const fs::path& root) {
         const std::vector<std::pair<int, std::string>> cells{{73, "1"}, {75, "2"}, {76, "2020"}, {77, "2030"}};
         for (const auto& [element, value] : cells)
           set_job_table_cell(root / "Job File1", kAnalysisOptions, element, value);
       },
       {"the high-level statistics ask for the year 2030 (AnalysisOptions element 77), which the population "
        "does not hold",
        "the years held are 2015 to 2024"}},
      {"poverty years from 2000 (the job simulates 2015 on)",
       [&](const fs::path& root) { set_job_table_cell(root / "Job File1", kAnalysisOptions, 57, "2000"); },
       {"the poverty analysis asks for the year 2000 (AnalysisOptions elements 57 and 58), which the population does not hold",
        "the years held are 2015 to 2024"}},
  };
  for (const HostileCase& c : cases) {
    TempRoot root;
    const fs::path example = fs::path(EXAMPLES_DIR) / "uk";
    for (const char* part : {"Job File1", "base_files", "analysis_files"})
      fs::copy(example / part, root.path() / part, fs::copy_options::recursive);
    c.spoil(root.path());
    ScopedThreadCount threads(2);
    std::ostringstream out;
    std::istringstream in;
    ::Run run(out, in, root.path());
    bool stopped = false;
    std::string stop;
    try {
      run_all_jobs(run);
    } catch (const FatalStop& fatal) {
      stopped = true;
      for (const std::string& line : fatal.lines()) stop += line + "\n";
    }
    const std::string console = out.str() + stop;
    EXPECT_TRUE(stopped) << c.input;
    // Refused before the solve, which on a real job takes hours.
    EXPECT_EQ(console.find("completed full grid calculation"), std::string::npos) << c.input;
    EXPECT_EQ(console.find("completed calculating solution"), std::string::npos) << c.input;
    std::size_t at = 0;
    for (const std::string& line : c.expected) {
      const std::size_t found = console.find(line, at);
      EXPECT_NE(found, std::string::npos) << c.input << ": expected \"" << line << "\" in\n" << console;
      if (found != std::string::npos) at = found + line.size();
    }
  }
}

// The two records of a couple that hold different money: the job runs, with
// one warning at load naming the couples and the fields, repeated in the
// warnings report after the job; records that agree give no warning.
TEST(HostileInputs, CouplesWhoseRecordsDifferInMoneyAreSaidAtLoadAndInTheReport) {
  const std::string warning = "WARNING: the two records of a couple in starting_pop.dat hold different money amounts;";
  for (const bool spoiled : {false, true}) {
    SCOPED_TRACE(spoiled ? "records differ" : "records agree");
    TempRoot root;
    const fs::path example = fs::path(EXAMPLES_DIR) / "uk";
    for (const char* part : {"Job File1", "base_files", "analysis_files"})
      fs::copy(example / part, root.path() / part, fs::copy_options::recursive);
    // The first couple of the example: two records of one unit, 2 adults.
    int first = 1;
    while (!(starting_field(root.path(), first, 5) == "2" &&
             starting_field(root.path(), first, 2) == starting_field(root.path(), first + 1, 2)))
      ++first;
    if (spoiled) {
      set_starting_field(root.path(), first + 1, 9, "1");
      set_starting_field(root.path(), first + 1, 23, "0");
    } else {
      // Stops right after the load checks.
      set_job_table_cell(root.path() / "Job File1", kAnalysisOptions, 57, "2000");
    }
    ScopedThreadCount threads(2);
    std::ostringstream out;
    std::istringstream in;
    ::Run run(out, in, root.path());
    if (!spoiled) {
      EXPECT_THROW(run_all_jobs(run), FatalStop);
      EXPECT_EQ(out.str().find(warning), std::string::npos) << out.str();
      continue;
    }
    ASSERT_EQ(run_all_jobs(run), 0);
    const std::string console = out.str();
    const std::string detail = "starting_pop.dat\": 1 couple differs in fields 9 (wealth) and 23 (occupational pension);\nits records are " +
                               std::to_string(first) + " and " + std::to_string(first + 1) + "\n";
    const std::size_t at_load = console.find(warning);
    const std::size_t solved = console.find("completed calculating solution");
    const std::size_t completed = console.find("completed full model run of job");
    ASSERT_NE(at_load, std::string::npos) << console;
    EXPECT_LT(at_load, solved);
    EXPECT_NE(console.find(detail, at_load), std::string::npos) << console;
    const std::size_t in_report = console.find(warning, solved);
    EXPECT_LT(in_report, completed) << console;
    EXPECT_NE(console.find(detail, in_report), std::string::npos) << console;
  }
}

// The bounds of wealth at the records' ages: a single's debt and a couple's
// debt on both its records raised to the example's floor of 0, and the
// example's own three couples above the grid's bound cut to it, each said
// once when the starting population is built and repeated in the warnings
// report after the job.
TEST(HostileInputs, StartingWealthOutsideTheBoundsIsSaidWithTheMoneyAndInTheReport) {
  TempRoot root;
  const fs::path example = fs::path(EXAMPLES_DIR) / "uk";
  for (const char* part : {"Job File1", "base_files", "analysis_files"})
    fs::copy(example / part, root.path() / part, fs::copy_options::recursive);
  const ExampleUnits u;
  for (const int record : {u.single, u.couple, u.couple + 1}) set_starting_field(root.path(), record, 9, "-5000");
  ScopedThreadCount threads(2);
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  ASSERT_EQ(run_all_jobs(run), 0);
  const std::string console = out.str();
  const std::string raised = "WARNING: wealth in starting_pop.dat below the lower bound of wealth at the";
  const std::string raised_detail = "starting_pop.dat\": 3 records (2 units), raised by ";
  const std::string raised_records = "they are records " + std::to_string(u.single) + ", " +
                                     std::to_string(u.couple) + " and " + std::to_string(u.couple + 1) + "\n";
  const std::string cut = "WARNING: wealth in starting_pop.dat above the state grid's upper bound of";
  const std::string cut_detail = "starting_pop.dat\": 6 records (3 units), cut by 2,764,677.03 in all;\n";
  const std::size_t simulated = console.find("completed population generation");
  const std::size_t completed = console.find("completed full model run of job");
  ASSERT_NE(simulated, std::string::npos) << console;
  for (const std::size_t from : {std::size_t{0}, simulated}) {
    const std::size_t at_raised = console.find(raised, from), at_cut = console.find(cut, from);
    ASSERT_NE(at_raised, std::string::npos) << console;
    ASSERT_NE(at_cut, std::string::npos) << console;
    EXPECT_LT(at_raised, completed);
    EXPECT_LT(at_cut, completed);
    EXPECT_NE(console.find(raised_detail, at_raised), std::string::npos) << console;
    EXPECT_NE(console.find(raised_records, at_raised), std::string::npos) << console;
    EXPECT_NE(console.find(cut_detail, at_cut), std::string::npos) << console;
  }
  // Once at the build and once in the report.
  EXPECT_EQ(console.find(raised, console.find(raised, simulated) + 1), std::string::npos) << console;
}

}  // namespace

namespace {

// Comparisons that would write nothing or zeros are said at load. A poverty
// year the population cannot hold makes the load stop right after.
TEST(HostileInputs, ComparisonsThatWouldWriteNothingAreSaidAtLoadNamingTheElements) {
  const struct {
    const char* request;
    std::vector<std::pair<int, std::string>> analysis_cells;  // AnalysisOptions element, value
    std::string expected;                                     // "" : no note
  } cases[] = {
      {"differences without the decile analysis", {{35, "1"}},
       "AnalysisOptions element 35 asks for differences against a base population, but element 34"},
      {"compensating variations without the decile analysis", {{37, "1"}},
       "AnalysisOptions element 37 asks for compensating variations, but element 34"},
      {"high-level differences without the high-level statistics", {{74, "1"}},
       "AnalysisOptions element 74 asks for high-level differences against base_files/uk, but element 73"},
      {"high-level statistics with no year listed", {{73, "1"}},
       "AnalysisOptions element 73 turns the high-level statistics on, but elements 75 to 80 list no"},
      {"high-level statistics of a year not simulated", {{73, "1"}, {75, "1"}, {76, "2030"}},
       "year of 2015 to 2024 (element 75 the count, 76 to 80 the years): no high-level file is written"},
      {"the example's decile window (elements 36, 38, 39 all 0)", {{34, "1"}},
       "AnalysisOptions elements 38 and 39 give the birth years 0 to 0 (element 36 below 0.5: a cohort window),"},
      {"a cross-section window after the years simulated", {{34, "1"}, {36, "1"}, {38, "2030"}, {39, "2031"}},
       "but the population holds 2015 to 2024: the decile tables will hold zeros only"},
      {"a cohort window of birth years simulated", {{34, "1"}, {38, "1960"}, {39, "1970"}}, ""},
      {"high-level statistics of 2020", {{73, "1"}, {75, "1"}, {76, "2020"}}, ""},
  };
  for (const auto& c : cases) {
    TempRoot root;
    const fs::path example = fs::path(EXAMPLES_DIR) / "uk";
    for (const char* part : {"Job File1", "base_files", "analysis_files"})
      fs::copy(example / part, root.path() / part, fs::copy_options::recursive);
    for (const auto& [element, value] : c.analysis_cells)
      set_job_table_cell(root.path() / "Job File1", kAnalysisOptions, element, value);
    set_job_table_cell(root.path() / "Job File1", kAnalysisOptions, 57, "2000");
    ScopedThreadCount threads(2);
    std::ostringstream out;
    std::istringstream in;
    ::Run run(out, in, root.path());
    EXPECT_THROW(run_all_jobs(run), FatalStop) << c.request;
    const std::string console = out.str();
    if (c.expected.empty())
      EXPECT_EQ(console.find("AnalysisOptions element"), std::string::npos) << c.request << "\n" << console;
    else
      EXPECT_NE(console.find(c.expected), std::string::npos) << c.request << "\n" << console;
  }
}

}  // namespace

namespace {

// Income-tax band rates below 0, which the example's tax function raises to
// 0, are said at load naming each cell (and logged for the warnings report).
TEST(HostileInputs, NegativeIncomeTaxRatesAreSaidAtLoadNamingTheCells) {
  TempRoot root;
  const fs::path example = fs::path(EXAMPLES_DIR) / "uk";
  for (const char* part : {"Job File1", "base_files", "analysis_files"})
    fs::copy(example / part, root.path() / part, fs::copy_options::recursive);
  for (const int row : {11, 12}) set_job_table_cell(root.path() / "Job File1", 23, row, "-1");
  set_job_table_cell(root.path() / "Job File1", kAnalysisOptions, 57, "2000");  // stop right after the load
  ScopedThreadCount threads(2);
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  EXPECT_THROW(run_all_jobs(run), FatalStop);
  EXPECT_NE(out.str().find("WARNING: negative income-tax band rates are taken as 0 (UK tax functions 2, 3,\n"
                           "5 and 6, with PolicyParameters element 68 below 0.5); the rates below 0:\n"
                           "tax schedule table row 11 (job_table.csv column 23, row 12): -1\n"
                           "tax schedule table row 12 (job_table.csv column 23, row 13): -1\n"),
            std::string::npos)
      << out.str();
}

}  // namespace
