/*
 * Runs the negative-rate note on jobs whose policy elements and band rates are set by hand, and
 * compares the console text with the catalogue's heading followed by one line per cell. Cases that
 * should stay silent must leave both the console and the warning log empty. For the others the
 * warnings report is then run on the same job and must print the same lines again.
 */
#include "jobs/tax_rate_notes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/warning_catalogue.h"
#include "jobs/warnings_report.h"
#include "testing/test_job.h"

namespace {

using Lines = std::vector<std::string>;

// Splits at line ends, so a final newline adds no empty line at the end.
Lines lines_of(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Negative band rates that the tax functions raise to 0 are said at load,
// each cell named, and repeated by the warnings report after the job.
TEST(NegativeTaxRates, AreSaidAtLoadAndInTheWarningsReportNamingTheCells) {
  const Lines heading(warning_catalogue_lines(kNegativeTaxRateWarning).begin(),
                      warning_catalogue_lines(kNegativeTaxRateWarning).end());
  const struct {
    const char* job;
    double country, function, shift, keep_negative;
    std::vector<std::pair<int, double>> rates;  // tax schedule table row, column-1 rate
    Lines cells;                                // empty: nothing said
  } cases[] = {
      {"UK function 5, the basic rate at -1", 1, 5, 0, 0, {{11, -1}},
       {"tax schedule table row 11 (job_table.csv column 23, row 12): -1"}},
      {"UK function 6, every band at -1", 1, 6, 0, 0,
       {{11, -1}, {12, -1}, {13, -1}, {105, -1}, {106, -1}, {107, -1}},
       {"tax schedule table row 11 (job_table.csv column 23, row 12): -1",
        "tax schedule table row 12 (job_table.csv column 23, row 13): -1",
        "tax schedule table row 13 (job_table.csv column 23, row 14): -1",
        "tax schedule table row 105 (job_table.csv column 23, row 106): -1",
        "tax schedule table row 106 (job_table.csv column 23, row 107): -1",
        "tax schedule table row 107 (job_table.csv column 23, row 108): -1"}},
      {"UK function 2, rates made negative by the shift of element 67", 1, 2, -0.3, 0,
       {{11, 0.2}, {12, 0.4}},
       {"tax schedule table row 11 (job_table.csv column 23, row 12): 0.2 plus PolicyParameters element 67, -0.3"}},
      {"UK function 3, a negative rate kept (element 68 at 1)", 1, 3, 0, 1, {{11, -1}}, {}},
      {"UK function 4, which does not raise the rates", 1, 4, 0, 0, {{11, -1}}, {}},
      {"Ireland", 3, 5, 0, 0, {{11, -1}}, {}},
      {"UK function 5 with rates of 0 and more", 1, 5, 0, 0, {{11, 0}, {12, 0.4}}, {}},
  };
  for (const auto& c : cases) {
    TestJob t;
    Job& job = t.job;
    std::ostringstream& out = t.out;
    JobOptions& o = job.options;
    o.PolicyParameters(8) = c.country;
    o.PolicyParameters(15) = c.function;
    o.PolicyParameters(67) = c.shift;
    o.PolicyParameters(68) = c.keep_negative;
    // The rows must reach 107, the last band rate read. The fill of 0.45 keeps every band that a
    // case does not list above 0, even after the shift of -0.3, which leaves 0.15.
    o.TaxScheduleTable.resize(210, 3);
    o.TaxScheduleTable.fill(0.45);
    for (const auto& [row, rate] : c.rates) o.TaxScheduleTable(row, 1) = rate;
    // The log must exist before the note appends to it.
    job.warnings.create();
    report_negative_tax_rates(job);
    Lines said = heading;
    said.insert(said.end(), c.cells.begin(), c.cells.end());
    // The heading alone is never expected: without a cell to name, nothing is printed or logged.
    if (c.cells.empty()) {
      EXPECT_EQ(out.str(), "") << c.job;
      EXPECT_EQ(job.warnings.warning_count(), 0) << c.job;
      continue;
    }
    EXPECT_EQ(lines_of(out.str()), said) << c.job;
    ASSERT_EQ(job.warnings.warning_count(), 1) << c.job;
    // Empties the captured text so that the next comparison sees only what the report prints.
    out.str("");
    report_option_warnings(job);
    EXPECT_EQ(lines_of(out.str()), said) << c.job;
  }
}

}  // namespace
