#include "jobs/warnings_report.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/warning_catalogue.h"

namespace {

using Lines = std::vector<std::string>;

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
    job.warnings.create();
    for (int code : codes) job.warnings.append_warning(code);
  }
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

Lines join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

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
  EXPECT_EQ(ReportedJob({2, 104, 2}).report(), join({k2, k104, k2}));
}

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
  EXPECT_EQ(rows, 138);
}

TEST(WarningLog, HoldsAtMost150CodesInOrder) {
  WarningLog log;
  EXPECT_EQ(log.warning_count(), 0);
  log.create();
  for (int i = 1; i <= 160; ++i) log.append_warning(i);
  EXPECT_EQ(log.warning_count(), 150);
  EXPECT_EQ(log.entry(1), 1);
  EXPECT_EQ(log.entry(150), 150);
  log.release();
  EXPECT_EQ(log.warning_count(), 150);
  log.create();
  EXPECT_EQ(log.warning_count(), 0);
}
