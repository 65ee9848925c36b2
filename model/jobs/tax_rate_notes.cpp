/*
 * Finds the income-tax band rates that end up below 0 under a tax function that raises them to 0,
 * and tells the user. Nothing is said when another function or country is in force, or when
 * negative rates are kept. The same cell descriptions go to the console at once and into the job's
 * warning log for the later report.
 */
#include "jobs/tax_rate_notes.h"

#include <string>
#include <vector>

#include "core/nint.h"
#include "core/text.h"
#include "core/warning_catalogue.h"

namespace {

// The tax schedule table is job-table columns 23 to 25; the band rates are
// rows 11, 12, 13, 105, 106 and 107 of its first column.
constexpr int kScheduleFirstColumn = 23;
constexpr int kBandRateRows[] = {11, 12, 13, 105, 106, 107};

bool floors_band_rates(const OptionRecord& policy) {
  const double function = policy(15);
  return nint(policy(8)) == 1 && ((function >= 1.5 && function < 3.5) || (function >= 4.5 && function < 6.5));
}

}  // namespace

void report_negative_tax_rates(Job& job) {
  const JobOptions& o = job.options;
  const OptionRecord& policy = o.PolicyParameters;
  if (!floors_band_rates(policy) || policy(68) >= 0.5) return;
  const double shift = policy(67);
  std::vector<std::string> cells;
  for (const int row : kBandRateRows) {
    const double rate = o.TaxScheduleTable(row, 1);
    // The shift counts: 0.2 with a shift of -0.3 is named, 0.4 is not.
    if (!(rate + shift < 0.0)) continue;
    std::string cell = format("tax schedule table row %d (job_table.csv column %d, row %d): %g", row,
                              kScheduleFirstColumn, row + 1, rate);
    if (shift != 0.0) cell += format(" plus PolicyParameters element 67, %g", shift);
    cells.push_back(std::move(cell));
  }
  if (cells.empty()) return;
  Console& console = job.console();
  for (const std::string_view text : warning_catalogue_lines(kNegativeTaxRateWarning)) console.line(text);
  std::string places;
  for (const std::string& cell : cells) {
    console.line(cell);
    places += (places.empty() ? "" : "\n") + cell;
  }
  // One cell per line.
  job.warnings.append_warning(kNegativeTaxRateWarning, places);
}
