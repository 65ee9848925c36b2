// Whole transcripts: a zero-filled job table, and a noisy job that fires many
// rules, loaded and run by the job loop with its warnings report.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "core/text.h"
#include "jobs/job_loop.h"
#include "jobs/load_job.h"
#include "jobs/option_rules_testing.h"

using namespace col;

namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Completion lines carry a time that differs from run to run.
std::string without_times(const std::string& text) {
  static const std::regex time(" in +[0-9.E+-]+ (minutes|hours)\\.");
  return std::regex_replace(text, time, " in <time>");
}

}  // namespace

// Equal income limits, retirement thresholds all at 0, an occupational-pension
// grid point at its bound, then the stop for a job with neither the
// cross-section nor stored innovations.
TEST(OptionRulesTranscript, ZeroFilledJobTable) {
  RulesHarness h;
  for (const auto& entry : kOptionRecordColumns) {
    OptionRecord& record = h.job().options.*entry.record;
    for (int k = 1; k <= record.length(); ++k) record(k) = 0;
  }
  h.job().settings = JobSettings{};
  create_age_schedules(h.job());
  adjust_dependent_options(h.job());
  const auto stop = h.apply_rules();
  const SpokenLines spoken = without_places(h.console_lines());
  EXPECT_TRUE(spoken.every_message_placed);
  EXPECT_EQ(spoken.own,
            (Lines{"upper income limit for PP set less than", "lower income limit for PP",
                   "omit Personal Pension (cell AA27 = 0)",
                   "WARNING: age thresholds for retirement must be in increasing order",
                   "This condition enforced for regime 2 (AO103:AO117)",
                   "WARNING: age thresholds for retirement must be in increasing order",
                   "This condition enforced for regime 3 (AO118:AO132)",
                   "grid point for maximum occupational pension of single adult adjusted so",
                   "that it is within grid bounds - cell BE16 adjusted"}));
  EXPECT_EQ(h.codes(), (std::vector<int>{22, 192, 193}));
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(*stop, (Lines{"require stored innovations if not simulating from reference cross-",
                          "section please alter model parameters and re-start the simulation",
                          "in this project's job workbook: job_settings value 4 (settings.csv); "
                          "job_settings value 7 (settings.csv)"}));
}

TEST(OptionRulesTranscript, NoisyJob) {
  TempRoot root;
  JobWorkbook wb;
  wb.name("job_name", "noisy");
  for (const OptionValue& v : std::initializer_list<OptionValue>{
           {AN, 34, 1}, {AN, 35, 1}, {AN, 37, 1}, {AN, 38, 2020}, {AN, 39, 2018}, {AN, 56, 1},
           {AN, 58, 2100}, {MO, 1, 1.1}, {MO, 5, 60}, {MO, 49, 1}, {MO, 50, 3}, {MO, 60, 1},
           {MO, 64, 1}, {EM, 2, 1}, {EM, 5, 1}, {EM, 7, 1}, {PO, 19, 1}, {PO, 21, 1},
           {PO, 95, 100}, {PO, 157, 1}, {SP, 29, 10}, {GR, 6, 100}, {SO, 2, 5}, {CO, 1, 1},
           {EC, 50, 1}, {EC, 64, 3}, {EC, 66, 1}, {SF, 3, 2014}, {SF, 4, 10}, {SF, 10, 1990},
           {SF, 11, 1950}, {SF, 12, 4}, {SF, 65, 1}, {SF, 75, 0}, {HE, 1, 10}})
    wb.set(v.column, v.element, v.value);
  for (int offset : {0, 3, 5, 7, 10, 12, 14}) wb.set(PP, 102 + offset, 50);
  wb.write(root);

  std::ostringstream out;
  std::istringstream in;
  // The job switches analyses on but simulates nothing and saved no
  // population, so the analysis driver's load of its saved population ends
  // the run after the rules (before the end-of-job report).
  EXPECT_EQ(run_model(out, in, root.path()), 1);
  const std::filesystem::path golden =
      std::filesystem::path(JOBS_TESTDATA_DIR) / "noisy_job_transcript.txt";
  // The run's root is a temporary folder; the transcript shows it as <root>.
  std::string transcript = without_times(out.str());
  for (std::size_t at; (at = transcript.find(root.path().string())) != std::string::npos;)
    transcript.replace(at, root.path().string().size(), "<root>");
  if (std::getenv("UPDATE_GOLDEN")) std::ofstream(golden) << transcript;
  EXPECT_EQ(transcript, read_text(golden));
}

// No rule fires on the example job: after the "Running job" line come the
// solution's progress lines (the example solves), the simulation's, then the
// end of the job (the analyses fill their workbooks quietly).
TEST(OptionRulesTranscript, ExampleJobLoadsQuietly) {
  TempRoot root;
  const auto book = std::filesystem::path(EXAMPLES_DIR) / "uk" / "Job File1";
  std::filesystem::copy(book, root.path() / "Job File1");
  for (const char* folder : {"base_files", "analysis_files"})
    std::filesystem::copy(book.parent_path() / folder, root.path() / folder,
                          std::filesystem::copy_options::recursive);
  std::ostringstream out;
  std::istringstream in;
  EXPECT_EQ(run_model(out, in, root.path()), 0);
  static const std::regex seconds(" in +[0-9.E+-]+ seconds\\.");
  std::string expected =
      "   \n"
      "TAMBO model for the UK powered by VORK 3.23 (12 June 2020)\n"
      "Number of MPI tasks = 1\n"
      "  \n"
      "Running job uk_example\n"
      // The job table's own rate gives way to the financial workbook's.
      "the interest rate of the job, ExpectationOptions element 1, 1.03, is replaced by one "
      "plus the mean safe return of FINANCIAL PARAMETERS.xls table 3, 1.007 (ExpectationOptions "
      "element 10 is below 0.5)\n"
      "Preliminaries completed in <time>\n";
  for (int age = 100; age >= 20; --age)
    expected += format("completed calculating solution for age %3d in <time>\n", age);
  // Three couples of the example hold more wealth than the grid's bound at
  // their ages: said as the starting population is built, and again in the
  // warnings report.
  const std::string cut =
      "WARNING: wealth in starting_pop.dat above the state grid's upper bound of\n"
      "wealth at the record's age is cut to the bound:\n"
      "the first year holds less money than the records give\n"
      "\"" + (root.path() / "base_files" / "uk" / "starting_pop.dat").string() +
      "\": 6 records (3 units), cut by 2,764,677.03 in all;\n"
      "the first are records 480, 481, 1037, 1038, 2185\n";
  expected +=
      "completed full grid calculation in <time>\n" + cut +
      // The starting population's report: no record of the example lacks copies.
      "proportion of sample population omitted from simulation =  0.0000\n"
      "proportion of weighted sample omitted from simulation =  0.0000\n"
      // The simulation, period by period: a dot for every other age index.
      "initialising the cross-section: histories, benefit units, carers and labour status\n"
      "matching the starting cross-section's family histories.......... \n"
      "proportion of population not captured = <share>\n"
      "completed population initialisation\n"
      "simulating population forward through time\n";
  for (int year = 2015; year <= 2024; ++year)
    expected += format("projecting data for %d.......................... \n", year);
  // The yearly counts of units whose consumption was lowered to what they
  // had, after the passes and again in the warnings report.
  std::string cuts;
  for (int year = 2015; year <= 2024; ++year)
    cuts += format("%d: consumption lowered to the unit's resources <counts>\n", year);
  expected += cuts;
  expected +=
      "proportion of population not captured = <share>\n"
      "evolving cross-section projected to 2024\n"
      "completed simulation of population - saving output\n"
      "completed population generation in <time>\n" + cut +
      "WARNING: consumption lowered to what the benefit unit has, where its\n"
      "decisions would take its wealth below the lower bound; by year:\n" +
      cuts +
      "completed full model run of job uk_example in <time>\n"
      "requested simulations complete\n"
      "press enter to exit\n";
  // The households of the starting records are matched with draws the run
  // seeds from the clock, so the share not captured, whether a year's
  // immigrant donors run out and whether a year needs a further iteration
  // vary from run to run.
  static const std::regex share(" not captured = +[0-9.]+");
  static const std::regex donors("evolving cross-section: donor draws ended at their bound in [0-9]+\n");
  static const std::regex further_iterations("(\\|\\.+)+");
  // The counts follow the matched households too.
  static const std::regex counts(
      "resources for [0-9]+ of [0-9]+ units \\([0-9.]+ %\\), by [0-9.]+ % on average, [0-9]+ to "
      "nothing; taken off [0-9]+ a week, [0-9.]+ % of the [0-9]+ decided by all units");
  std::string transcript = std::regex_replace(without_times(out.str()), seconds, " in <time>");
  transcript = std::regex_replace(std::regex_replace(transcript, share, " not captured = <share>"),
                                  donors, "");
  // A year may need a further forward projection iteration ("|", then its dots).
  transcript = std::regex_replace(transcript, further_iterations, "");
  transcript = std::regex_replace(transcript, counts, "resources <counts>");
  EXPECT_EQ(transcript, expected);
}

TEST(OptionRulesTranscript, AdjustmentsComeBeforeTheRulesInALoad) {
  // Without the decile analysis the compensating variations are cleared
  // before the rules (with a note that they are), so the rule on them has
  // nothing left to suppress.
  TempRoot root;
  JobWorkbook().set(AN, 37, 1).set(AN, 34, 0).write(root);
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  Job job(run);
  load_job(job, "Job File1", kFirstLoad, false);
  EXPECT_EQ(out.str(),
            "AnalysisOptions element 37 asks for compensating variations, but element 34\n"
            "(the decile analysis, which writes them) is 0: nothing is compared\n");
  EXPECT_EQ(job.options.AnalysisOptions(37), 0);
  EXPECT_EQ(job.warnings.warning_count(), 0);
}
