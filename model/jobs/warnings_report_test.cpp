/*
 * Runs the warnings report on jobs built in memory and compares the console output line by line.
 * Most report tests log codes by hand through a small fixture. One instead lets the option rules
 * log them, so that the places printed at load can be found again in the report. Expected output
 * is joined from literal texts, catalogue lines and the accuracy warning. Two further tests check
 * the catalogue's own shape and the log's capacity and life cycle.
 */
#include "jobs/warnings_report.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/warning_catalogue.h"
#include "jobs/option_rules_testing.h"

namespace {

// The streams are declared before the run and the run before the job, because members are built in
// that order and each later one is constructed from the earlier. The default level 0 and switch 0
// keep the accuracy warning out, so a test that gives codes alone sees their own lines only.
struct ReportedJob {
  std::ostringstream out;
  std::istringstream in;
  Run run;
  Job job;
  ReportedJob(std::initializer_list<int> codes, int accuracy_level = 0, double accuracy_switch = 0)
      : run(out, in, "/nonexistent"), job(run) {
    job.options.ModelOptions = OptionRecord("ModelOptions", 75);
    job.options.ModelOptions(56) = accuracy_switch;
    job.settings.value_accuracy_level = accuracy_level;
    // The log is created before the first append, and the codes go in without a place, which
    // leaves the report to look one up by code.
    job.warnings.create();
    for (int code : codes) job.warnings.append_warning(code);
  }
  // Splits everything written since construction, so call it once per object: a second call would
  // return the first report's lines as well.
  Lines report() {
    report_option_warnings(job);
    Lines lines;
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
};

Lines accuracy(const std::string& threshold) {
  return {"value function less than " + threshold + " at some point",
          "this may produce poor numerical accuracy of results",
          "please check over results carefully and alter model parameters",
          "if necessary (using a single grid also improves accuracy)"};
}

Lines catalogue_of(int code) {
  const auto span = warning_catalogue_lines(code);
  return Lines(span.begin(), span.end());
}

Lines join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// These texts are spelled out rather than fetched, so the ordering and placement tests also catch
// a changed catalogue text.
const Lines k104 = {"compensating variations require that the same innovations",
                    "as the base population be used - CVs suppressed (AA70=0)"};
const Lines k2 = {"innovations only taken from a single directory",
                  "default to root directory (cell BU2 = 0)"};
const Lines k13 = {"no quasi-hyperb disc. if short-run discount rates disabled",
                   "quasi-hyperbolic discounting turned off (cell AA50 = 0)"};
const Lines k109 = {"need a personal pension to be available if include CP2 in simulation but not",
                    "state space CP2 pension omitted from analysis (AQ26=0)"};
const Lines k114 = {"cannot calculate difference statistics when base is a cross-section",
                    "difference statistics suppressed"};

}  // namespace

TEST(WarningsReport, CodesInLogOrderWithTheirCatalogueLines) {
  EXPECT_EQ(ReportedJob({104, 2, 13}).report(), join({k104, k2, k13}));
  // A code logged twice is reported twice, at both of its positions: the report neither sorts nor
  // removes duplicates.
  EXPECT_EQ(ReportedJob({2, 104, 2}).report(), join({k2, k104, k2}));
}

// With level 1, code 104 lies outside 107 to 113 and takes the accuracy warning after its lines,
// while 109 takes it before, so two copies stand back to back. Level 7 shows that levels above 2
// share the 1.0E-9 text. A switch of exactly 0.5 counts as off, and so does level 0 whatever the
// switch.
TEST(WarningsReport, AccuracyWarningPlacement) {
  const struct {
    int level;
    double switch_value;
    std::initializer_list<int> codes;
    Lines expected;
  } cases[] = {
      {1, 1, {104, 109, 114}, join({k104, accuracy("1.0E-7"), accuracy("1.0E-7"), k109, k114, accuracy("1.0E-7")})},
      {2, 1, {109}, join({accuracy("1.0E-8"), k109})},
      {3, 1, {114}, join({k114, accuracy("1.0E-9")})},
      {7, 1, {114}, join({k114, accuracy("1.0E-9")})},
      {2, 0.5, {114}, k114},
      {0, 1, {114}, k114},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReportedJob(c.codes, c.level, c.switch_value).report(), c.expected) << c.level;
}

TEST(WarningsReport, EmptyLogWritesNothing) {
  // Level and switch are both on here, so the empty log alone must silence the accuracy warning.
  EXPECT_TRUE(ReportedJob({}, 3, 1).report().empty());
}

TEST(WarningsReport, Catalogue) {
  const auto lines = [](int code) {
    const auto span = warning_catalogue_lines(code);
    return Lines(span.begin(), span.end());
  };
  EXPECT_EQ(lines(162), (Lines{"WARNING: unemployment rates reported by FINANCIAL PARAMETERS.xls",
                               "imputed for start of working lifetime"}));
  EXPECT_EQ(lines(163), (Lines{"WARNING: unemployment rates reported by FINANCIAL PARAMETERS.xls",
                               "imputed for end of working lifetime"}));
  EXPECT_EQ(lines(170), lines(172));
  EXPECT_EQ(lines(171), lines(173));
  EXPECT_EQ(lines(192)[0], lines(193)[0]);
  EXPECT_EQ(lines(193)[1], "This condition enforced for regime 3 (AO118:AO132)");
  EXPECT_EQ(lines(123).size(), 4u);
  // A code without text gives an empty span, not an error, both inside the range (3) and past its
  // end (199).
  EXPECT_TRUE(lines(3).empty());
  EXPECT_TRUE(lines(199).empty());
  // Every code that the system logs has one to four lines of at most 79 characters.
  int rows = 0;
  for (int code = 1; code <= 198; ++code) {
    const auto row = lines(code);
    if (row.empty()) continue;
    ++rows;
    EXPECT_LE(row.size(), 4u) << code;
    for (const auto& line : row) EXPECT_LE(line.size(), 79u) << code;
  }
  // Pins the number of codes with text, so a row lost or added by accident shows up; a deliberate
  // change must update it.
  EXPECT_EQ(rows, 138);
}

// The chain from the option rules to the report: the catalogue's text of a
// logged code quotes a cell of another workbook layout, so the line of the
// option's place in this project's job workbook, which the rule printed at
// load, follows it in the report too; then the accuracy warning, which
// comes first for codes 107 to 113.
TEST(WarningsReport, EveryCodeOfARuleEndsWithThePlaceTheRulePrinted) {
  using namespace col;
  // The row is the element number plus one, as element 10 in row 11 shows.
  const std::string sf10 =
      "in this project's job workbook: SimulationFrameOptions element 10 (job_table.csv column "
      "42, row 11)";
  const std::string mo49 =
      "in this project's job workbook: ModelOptions element 49 (job_table.csv column 18, row 50)";
  const std::string em8 =
      "in this project's job workbook: EmploymentOptions element 8 (job_table.csv column 33, row "
      "9)";
  RulesHarness h;
  // Code 75 (the youngest cohort born too early for the horizon), code 13
  // (quasi-hyperbolic discounting without short-run rates) and code 107
  // (an employment discontinuity without endogenous employment).
  h.set({{SF, 3, 2015}, {SF, 4, 40}, {MO, 6, 20}, {SF, 10, 1990}, {SF, 11, 1950}, {SF, 12, 3},
         {MO, 49, 1}, {MO, 50, 0}, {EM, 8, 1}, {EM, 1, 0}});
  create_age_schedules(h.job());
  ASSERT_FALSE(h.apply_rules());
  // Snapshot of the console after load; its length later marks where the report begins.
  const Lines load = h.console_lines();
  for (const std::string& place : {sf10, mo49, em8})
    EXPECT_NE(std::find(load.begin(), load.end(), place), load.end()) << place;
  const std::vector<int> codes = h.codes();
  ASSERT_NE(std::find(codes.begin(), codes.end(), 75), codes.end());
  ASSERT_NE(std::find(codes.begin(), codes.end(), 13), codes.end());
  ASSERT_NE(std::find(codes.begin(), codes.end(), 107), codes.end());

  // Level 1 with the switch on selects the 1.0E-7 text expected below.
  h.job().settings.value_accuracy_level = 1;
  h.job().options.ModelOptions(56) = 1;
  report_option_warnings(h.job());
  const Lines all = h.console_lines();
  // The console keeps the load lines, which hold the same places, so they are cut off to keep the
  // searches and the count to the report.
  const Lines report(all.begin() + static_cast<std::ptrdiff_t>(load.size()), all.end());
  const auto catalogue = [](int code) {
    const auto span = warning_catalogue_lines(code);
    return Lines(span.begin(), span.end());
  };
  // Returns what follows the first unbroken occurrence of the lines; if there is none, it records
  // a failure and returns an empty list.
  const auto rest_after = [&report](const Lines& lines) {
    const auto at = std::search(report.begin(), report.end(), lines.begin(), lines.end());
    EXPECT_NE(at, report.end()) << lines.front();
    return Lines(at == report.end() ? report.end() : at + static_cast<std::ptrdiff_t>(lines.size()),
                 report.end());
  };
  const Lines after75 = rest_after(catalogue(75));
  // Stops the test before the two indexed reads if fewer lines follow.
  ASSERT_GE(after75.size(), 2u);
  EXPECT_EQ(after75[0], sf10);
  EXPECT_EQ(after75[1], accuracy("1.0E-7")[0]);
  EXPECT_EQ(catalogue(75)[1],
            "cohorts in the projected time horizon. Consider increasing cell (BU11)");
  EXPECT_EQ(rest_after(catalogue(13)).front(), mo49);
  // Searched as one block, so nothing may stand between the accuracy warning, the text of code 107
  // and its place.
  const Lines accuracy_then_107 = join({accuracy("1.0E-7"), catalogue(107), {em8}});
  EXPECT_NE(std::search(report.begin(), report.end(), accuracy_then_107.begin(),
                        accuracy_then_107.end()),
            report.end());
  // Every code of the rules was followed by its place.
  int places = 0;
  for (const std::string& line : report) places += is_places_line(line) ? 1 : 0;
  EXPECT_EQ(places, static_cast<int>(codes.size()));
}

// Codes logged outside the option rules: the saved-population reader's
// missing regions and the memory projection's raise of the slice count
// quote cells too and get their options' places; a code that quotes no cell
// (a profile imputed from a parameter workbook) gets none.
TEST(WarningsReport, CodesLoggedElsewhereEndWithTheirOptionsPlace) {
  // The accuracy level stays 0, so a place line can only be followed by the next code's text, and
  // the output must end with the text of 162.
  ReportedJob t({131, 195, 162});
  EXPECT_EQ(t.report(),
            join({catalogue_of(131),
                  {"in this project's job workbook: EconomyOptions element 64 (job_table.csv "
                   "column 28, row 65)"},
                  catalogue_of(195),
                  {"in this project's job workbook: GridOptions element 6 (job_table.csv column "
                   "34, row 7)"},
                  catalogue_of(162)}));
}

TEST(WarningLog, HoldsAtMost150CodesInOrder) {
  WarningLog log;
  EXPECT_EQ(log.warning_count(), 0);
  log.create();
  // Of 160 appended codes the first 150 stay and 151 to 160 are dropped without disturbing the
  // earlier entries.
  for (int i = 1; i <= 160; ++i) log.append_warning(i);
  EXPECT_EQ(log.warning_count(), 150);
  EXPECT_EQ(log.entry(1), 1);
  EXPECT_EQ(log.entry(150), 150);
  // Releasing leaves the count readable; only the next create sets it back to 0.
  log.release();
  EXPECT_EQ(log.warning_count(), 150);
  log.create();
  EXPECT_EQ(log.warning_count(), 0);
}
