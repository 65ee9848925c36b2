// The compensating variations on what their real sources give: the jobs of
// make_compensating_variation_root in a copy of the bundled UK example root.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "testing/number_csv.h"
#include "analysis/compensating_variations_testing.h"
#include "analysis/run_population_analyses.h"
#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "jobs/job_loop.h"
#include "jobs/load_job.h"
#include "testing/example_root.h"
#include "testing/fatal_lines.h"
#include "testing/job_workbook.h"

namespace fs = std::filesystem;

namespace {

// The cohort's age in the last year simulated, from 2015.
constexpr int kLastAgeValued = 2015 + kCompensatingVariationYears - 1 - kCompensatingVariationCohort;


// Drops the last `dropped` of the `years` year columns of a saved stream
// file of `rows` rows (row fastest, then year, then the extra extent); a file
// of one value a row is left as it is.
void drop_last_years(const fs::path& file, std::int64_t rows, std::int64_t years,
                     std::int64_t dropped) {
  std::ifstream in(file, std::ios::binary);
  std::vector<double> values(fs::file_size(file) / sizeof(double));
  in.read(reinterpret_cast<char*>(values.data()),
          static_cast<std::streamsize>(values.size() * sizeof(double)));
  in.close();
  const auto block = static_cast<std::size_t>(rows * years);
  if (values.size() % block != 0) return;
  const auto kept = static_cast<std::size_t>(rows * (years - dropped));
  std::vector<double> shorter;
  for (std::size_t slice = 0; slice < values.size() / block; ++slice)
    shorter.insert(shorter.end(), values.begin() + static_cast<std::ptrdiff_t>(slice * block),
                   values.begin() + static_cast<std::ptrdiff_t>(slice * block + kept));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(shorter.data()),
            static_cast<std::streamsize>(shorter.size() * sizeof(double)));
}

class CompensatingVariationChain : public ::testing::Test {
 protected:
  // A root that cannot be made fails every case: a failure inside
  // SetUpTestSuite would only mark the cases skipped, and ctest counts a
  // skipped case as no failure.
  // Under ctest the root is made once for every case (the fixture of
  // compensating_variations_chain_root, which names it in CV_CHAIN_ROOT) and
  // each case works on a copy of its own; run alone, a case makes it.
  static void SetUpTestSuite() {
    root_ = new TempRoot;
    try {
      if (const char* made = std::getenv("CV_CHAIN_ROOT")) {
        if (fs::exists(std::string(made) + ".made"))
          fs::copy(made, root_->path(), fs::copy_options::recursive);
        else
          root_failure_ = std::string("no root was made in ") + made;
      } else {
        root_failure_ = make_compensating_variation_root(
            fs::path(EXAMPLES_DIR) / "uk", *root_,
            CompensatingVariationExample::without_workplace_pensions);
      }
    } catch (const FatalStop& stop) {
      for (const std::string& line : stop.lines()) root_failure_ += line + "\n";
    }
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(root_failure_, "") << "the jobs of the root did not run"; }

  static fs::path job_directory(const std::string& name) {
    return root_->path() / "simulations" / name;
  }
  static std::vector<std::vector<double>> differences(const std::string& name) {
    return read_number_csv(job_directory(name) / "anals" / "analysis_dec2.csv");
  }
  // Columns 162..171 of the row of an age.
  static std::vector<double> variations(const std::vector<std::vector<double>>& table, int age) {
    const auto& row = table.at(static_cast<std::size_t>(age - 20));
    return {row.begin() + 161, row.begin() + 171};
  }

  static TempRoot* root_;
  static std::string root_failure_;
};

TempRoot* CompensatingVariationChain::root_ = nullptr;
std::string CompensatingVariationChain::root_failure_;

// A comparison job (that of the tax rise unless another is named), loaded
// again, its output copied to a directory of the test's own so that the
// tests leave each other's tables alone; in the job-switch mode when a
// comparison job is named.
struct ReloadedJob {
  std::ostringstream out;
  std::istringstream in;
  ::Run run;
  Job job;
  ReloadedJob(const TempRoot& root, const std::string& directory,
              const std::string& comparison = "", std::array<int, 4> change_years = {},
              const std::string& book = "Job File3")
      : run(out, in, root.path()), job(run) {
    load_job(job, book, kFirstLoad, false);
    const fs::path copy = root.path() / "simulations" / directory;
    fs::remove_all(copy);
    fs::copy(run.job_directory, copy, fs::copy_options::recursive);
    run.job_directory = copy;
    run.grids_directory = copy / "grids";
    if (comparison.empty()) return;
    job.options.ModelOptions(40) = 1;
    job.settings.comparison_job_names = {comparison, "", "", ""};
    job.settings.comparison_job_count = 0;
    job.settings.comparison_job_bounds = change_years;
  }
};

TEST_F(CompensatingVariationChain, TheBasePolicyGivesNoVariationAndATaxRiseAPositiveOne) {
  const auto same = differences("cv_same"), tax = differences("cv_tax");
  ASSERT_EQ(same.size(), 81u);
  ASSERT_EQ(same[0].size(), 181u);
  int filled_ages = 0;
  for (int age = 20; age <= 100; ++age) {
    const auto v_same = variations(same, age), v_tax = variations(tax, age);
    int filled = 0;
    for (int j = 0; j < 10; ++j) {
      // Under the base job's own policy each unit's own value is its value
      // in the base to round-off: no change of wealth, exactly.
      EXPECT_EQ(v_same[j], 0.0) << "age " << age << " tenth " << j + 1;
      if (v_tax[j] != 0.0) ++filled;
      if (v_tax[j] != 0.0 && age <= 70) {
        EXPECT_GT(v_tax[j], 0.0) << "age " << age;
      }
    }
    if (filled == 10) ++filled_ages;
  }
  // Each unit keeps its oldest valued age: all of the cohort's units at
  // the last age valued.
  EXPECT_GE(filled_ages, 1);
  for (int j = 0; j < 10; ++j) EXPECT_GT(variations(tax, kLastAgeValued)[j], 0.0) << j + 1;

  // The cross-section of the first simulated year: its states come from the
  // starting population, whatever the draws, and hold young units without
  // wealth, at the lower bound of resources, where the value is flat in
  // resources over a ten-thousandth of the wealth step. Under the base job's own
  // policy every unit needs no change of wealth; under the tax rise the ages
  // with more than 50 units are filled.
  const struct {
    const char* book;
    const char* directory;
  } jobs[] = {{"Job File2", "same_2015"}, {"Job File3", "tax_2015"}};
  for (const auto& j : jobs) {
    ReloadedJob s(*root_, j.directory, "", {}, j.book);
    s.job.options.AnalysisOptions(36) = 1;
    s.job.options.AnalysisOptions(38) = 2015;
    s.job.options.AnalysisOptions(39) = 2015;
    const fs::path table = job_directory(j.directory) / "anals" / "analysis_dec2.csv";
    fs::remove(table);
    run_population_analyses(s.job);
    ASSERT_TRUE(fs::exists(table)) << j.book;
    // On the example's own settings: wage offers, with units that hold
    // none, and benefit take-up.
    const JobOptions& o = s.job.options;
    EXPECT_EQ(o.EmploymentOptions(3), 1) << j.book;
    for (int element : {149, 175, 176, 178, 179})
      EXPECT_EQ(o.PolicyParameters(element), 1) << j.book << ", element " << element;
    const PopulationStore& p = s.job.population;
    int without_offer = 0;
    for (int t = 1; t <= p.years_held; ++t)
      for (int i = 1; i <= p.unit_count; ++i)
        if (p.age(i, t) > 0.1 && p.age(i, t) <= o.ModelOptions(5) && p.wage_offer(i, t) < 0.5)
          ++without_offer;
    EXPECT_GT(without_offer, 0) << j.book;
  }
  const auto same_2015 = differences("same_2015"), tax_2015 = differences("tax_2015");
  int filled_2015 = 0;
  for (int age = 20; age <= 100; ++age) {
    for (double v : variations(same_2015, age)) EXPECT_EQ(v, 0.0) << "2015, age " << age;
    const auto v_tax = variations(tax_2015, age);
    if (std::all_of(v_tax.begin(), v_tax.end(), [](double v) { return v != 0.0; })) ++filled_2015;
  }
  EXPECT_GE(filled_2015, 1);
}

TEST_F(CompensatingVariationChain, TheJobSwitchValuesOnTheComparisonJobsGrids) {
  const auto single_pass = differences("cv_tax");
  {
    // Valued on its own grids, reloaded: the columns of the single pass.
    ReloadedJob s(*root_, "switch_own", "Job File3", {99999, 0, 0, 0});
    run_population_analyses(s.job);
    EXPECT_EQ(differences("switch_own"), single_pass);
  }
  {
    // Valued on the base job's grids; then the current job's options,
    // directories and grid are back for the tables and the rest of the job.
    ReloadedJob s(*root_, "switch_base", "Job File1", {99999, 0, 0, 0});
    const fs::path table = job_directory("switch_base") / "anals" / "analysis_dec2.csv";
    fs::remove(table);
    run_population_analyses(s.job);
    EXPECT_TRUE(fs::exists(table));
    EXPECT_FALSE(fs::exists(job_directory("cv_base") / "anals" / "analysis_dec2.csv"));
    EXPECT_EQ(s.job.settings.job_name, "cv_tax");
    EXPECT_EQ(s.job.options.PolicyParameters(67), 0.02);
    EXPECT_EQ(s.job.options.ModelOptions(40), 1);
    EXPECT_EQ(s.run.job_directory, job_directory("switch_base"));
    EXPECT_EQ(s.run.grids_directory, job_directory("switch_base") / "grids");
    EXPECT_NE(differences("switch_base"), single_pass) << "valued on other grids";
  }
  {
    // A warning of the comparison job's own options joins the current job's
    // report once; those of the current job stay as they were.
    copy_job_workbook(*root_, "Job File1", "Warned job");
    set_job_table_cell(root_->path() / "Warned job", column::SolverOptions, 2, 4);
    ReloadedJob s(*root_, "switch_warned", "Warned job", {99999, 0, 0, 0});
    const std::vector<int> own(s.job.warnings.codes().begin(), s.job.warnings.codes().end());
    ASSERT_EQ(std::count(own.begin(), own.end(), 115), 0);
    run_population_analyses(s.job);
    std::vector<int> expected = own;
    expected.push_back(115);
    const auto codes = s.job.warnings.codes();
    EXPECT_EQ(std::vector<int>(codes.begin(), codes.end()), expected);
    fs::remove_all(root_->path() / "Warned job");
  }
  {
    // No change years given: segment 0 covers no year, and nobody is valued.
    ReloadedJob s(*root_, "switch_none", "Job File3", {0, 0, 0, 0});
    run_population_analyses(s.job);
    for (int age = 20; age <= 100; ++age)
      for (double v : variations(differences("switch_none"), age)) EXPECT_EQ(v, 0.0) << age;
  }
}

TEST_F(CompensatingVariationChain, AComparisonJobOfAnotherLifeCourseIsRefused) {
  copy_job_workbook(*root_, "Job File1", "Short life");
  set_job_table_cell(root_->path() / "Short life", column::ModelOptions, 7, 90);
  set_job_table_cell(root_->path() / "Short life", column::ModelOptions, 22, 90);
  ReloadedJob s(*root_, "switch_short", "Short life", {99999, 0, 0, 0});
  const auto lines = fatal_lines([&] { run_population_analyses(s.job); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "the comparison job \"Short life\" cannot value the units of job \"cv_tax\":");
  EXPECT_EQ(lines[1],
            "its life course runs from age 20 to 90 (ModelOptions elements 6 and 7), expected ages "
            "20 to 100 as in the current job");
  fs::remove_all(root_->path() / "Short life");
}

// The counts of the answers beside the differences table: one row of the
// valued units, the answers cut off at the lower bound, at the upper bound
// and at the own resources, and the unit years the base does not hold.
std::vector<double> cv_counts(const fs::path& job_directory) {
  const auto rows = read_number_csv(job_directory / "anals" / "analysis_dec_cv_counts.csv");
  EXPECT_EQ(rows.size(), 1u);
  return rows.empty() ? std::vector<double>{} : rows[0];
}

// A tax cut leaves the cohort's units better off than in the base at every
// level of resources their grids hold: the no-sign-change rule keeps the
// point nearest to the target, the lower bound of resources (or their own
// resources). The rule stays; the units it cuts off are counted, on the
// console and beside the table. Under the base policy and the tax rise every
// answer is a root.
TEST_F(CompensatingVariationChain, ATaxCutsAnswersCutOffAtABoundAreCounted) {
  const auto cut = cv_counts(job_directory("cv_cut"));
  ASSERT_EQ(cut.size(), 5u);
  const double valued = cut[0], lower = cut[1], upper = cut[2], own = cut[3];
  EXPECT_GT(valued, 50);
  EXPECT_GT(lower, 0);
  EXPECT_LE(lower + upper + own, valued);
  EXPECT_EQ(cut[4], 0);  // the base holds every year
  std::cout << "tax cut: " << valued << " units valued, cut off at the lower bound " << lower
            << ", at the upper bound " << upper << ", at their own resources " << own << "\n";

  const auto same = cv_counts(job_directory("cv_same"));
  ASSERT_EQ(same.size(), 5u);
  EXPECT_EQ(same[0], valued);  // the same units
  EXPECT_EQ(same[1] + same[2] + same[3], 0);

  // The console line, from a rerun of the tax cut's analyses.
  ReloadedJob reloaded(*root_, "cut_again", "", {}, "Job File4");
  run_population_analyses(reloaded.job);
  const std::string line = format(
      "compensating variations: %d of %d units reach the base's value nowhere on the range of "
      "resources and take the nearest point: %d the lower bound, %d the upper bound, %d their "
      "own resources (a variation of 0)\n",
      static_cast<int>(lower + upper + own), static_cast<int>(valued), static_cast<int>(lower),
      static_cast<int>(upper), static_cast<int>(own));
  EXPECT_NE(reloaded.out.str().find(line), std::string::npos) << reloaded.out.str();
  EXPECT_EQ(cv_counts(job_directory("cut_again")), cut);
}

// A rerun that writes no differences (no base this time) leaves no earlier
// run's differences or counts beside its own tables.
TEST_F(CompensatingVariationChain, ARerunWithoutABaseLeavesNoEarlierDifferences) {
  ReloadedJob reloaded(*root_, "rerun_without_base");
  const fs::path anals = job_directory("rerun_without_base") / "anals";
  ASSERT_TRUE(fs::exists(anals / "analysis_dec2.csv"));
  ASSERT_TRUE(fs::exists(anals / "analysis_dec_cv_counts.csv"));
  reloaded.job.options.AnalysisOptions(35) = 0;  // no differences against a base
  reloaded.job.options.AnalysisOptions(37) = 0;
  reloaded.job.options.AnalysisOptions(34) = 1;  // the decile tables of the population alone
  run_population_analyses(reloaded.job);
  EXPECT_TRUE(fs::exists(anals / "analysis_dec1.csv"));
  EXPECT_FALSE(fs::exists(anals / "analysis_dec2.csv"));
  EXPECT_FALSE(fs::exists(anals / "analysis_dec_cv_counts.csv"));
}

// The template labels the variations for what they are: a change of wealth,
// not an amount a year; and the counts beside the table.
TEST(DecileTemplate, TheVariationsColumnsAreLabelledAChangeOfWealth) {
  std::ifstream in(fs::path(EXAMPLES_DIR) / "uk" / "analysis_files" / "analysis_dec.xls" /
                   "differences with base.csv");
  std::string title, labels;
  std::getline(in, title);
  std::getline(in, labels);
  const std::string tenth1 = "162: value: relative difference; or with AnalysisOptions 37 the "
                             "compensating variation: the change of wealth";
  EXPECT_NE(labels.find(tenth1), std::string::npos) << labels.substr(0, 200);
  EXPECT_EQ(labels.find("a year"), std::string::npos);
  EXPECT_NE(title.find("compensating variations: units valued"), std::string::npos);
}

// A base that holds fewer years than the simulation gives no target in the
// others: those unit years are left out and counted in one line.
TEST_F(CompensatingVariationChain, UnitYearsTheBaseDoesNotHoldAreCounted) {
  const fs::path short_base = job_directory("cv_short");
  fs::copy(job_directory("cv_base"), short_base, fs::copy_options::recursive);
  std::ifstream in(short_base / "popn_reference.dat");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();
  const std::int64_t years = std::stoll(lines.at(3)) - std::stoll(lines.at(2)) + 1;
  lines.at(3) = std::to_string(std::stoll(lines.at(3)) - 2);  // last year held: two years fewer
  std::ofstream header(short_base / "popn_reference.dat");
  for (const auto& line : lines) header << line << "\n";
  header.close();
  const std::int64_t rows = std::stoll(lines.at(1));
  for (const auto& entry : fs::directory_iterator(short_base))
    if (entry.path().extension() == ".uft") drop_last_years(entry.path(), rows, years, 2);

  ReloadedJob reloaded(*root_, "short_base");
  Job& job = reloaded.job;
  job.settings.base_simulation_name = "cv_short";
  run_population_analyses(job);
  // The cohort's members present in the two years the short base leaves out.
  const PopulationStore& s = job.population;
  const int first_year = nint(job.options.SimulationFrameOptions(3));
  int left_out = 0;
  for (int t = s.years_held - 1; t <= s.years_held; ++t)
    for (int i = 1; i <= s.unit_count; ++i)
      if (s.age(i, t) > 0.5 && first_year + t - s.reference_period - nint(s.age(i, t)) ==
                                   kCompensatingVariationCohort)
        ++left_out;
  ASSERT_GT(left_out, 0);
  EXPECT_NE(reloaded.out.str().find("compensating variations: " + std::to_string(left_out) +
                           " unit years that the base population does not hold were left out\n"),
            std::string::npos)
      << reloaded.out.str();
  // The units are valued two years before the last at the latest.
  const auto table = differences("short_base");
  for (double v : variations(table, kLastAgeValued - 2)) EXPECT_GT(v, 0.0);
  for (double v : variations(table, kLastAgeValued)) EXPECT_EQ(v, 0.0);
}

}  // namespace
