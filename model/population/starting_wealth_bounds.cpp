/*
 * Sorts the changes the bounds made to starting wealth into a raised and a cut tally, words each
 * tally and puts it out as a warning. The search reads two vectors: a record's own change decides
 * whether it is counted and named, while the unit's change gives the units and the money. The two
 * counts can therefore differ, as when a couple's two records share one unit. The tallies must be
 * found first, since the warning step does nothing but report them.
 */
#include "population/starting_wealth_bounds.h"

#include <algorithm>
#include <string_view>

#include "core/nint.h"
#include "core/text.h"
#include "core/warning_catalogue.h"

namespace {

// A change of less than a cent a year is the rounding of the record's money.
constexpr double kWeeklyCent = 0.01 / 52;

// The count goes on after the list of names is full, so a count equal to the list's size tells the
// wording that every record is named.
void add_record(BoundedStartingWealth& b, int record) {
  ++b.records;
  if (static_cast<int>(b.first.size()) < kBoundedWealthRecordsNamed) b.first.push_back(record);
}

// 1234567.891 as "1,234,567.89".
std::string money_text(double amount) {
  const std::string digits = format("%.2f", amount);
  const std::size_t point = digits.find('.');
  std::string grouped;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    // A comma goes in where the digits left before the point are a multiple of three: in
    // 1234567.89 the point is at 7, so before positions 1 and 4. The sign test keeps -123456.00
    // from becoming "-,123,456.00".
    if (k > 0 && k < point && (point - k) % 3 == 0 && digits[k - 1] != '-') grouped += ',';
    grouped += digits[k];
  }
  return grouped;
}

}  // namespace

BoundedStartingWealthFound find_bounded_starting_wealth(const Job& job, const Vec1<double>& own,
                                                        const Vec1<double>& unit, int record_count) {
  BoundedStartingWealthFound found;
  const PopulationStore& s = job.population;
  const int R = s.reference_period;
  const bool couples = job.options.ModelOptions(18) > 0.1;
  const int count = std::min({record_count, static_cast<int>(own.size()), static_cast<int>(unit.size())});
  for (int row = 1; row <= count; ++row) {
    if (own(row) > kWeeklyCent) add_record(found.raised, row);
    if (own(row) < -kWeeklyCent) add_record(found.cut, row);
    // A partner's row repeats its unit's money: its own change is not read.
    if (couples && job.innovations.adults_by_age(row, 1) > 1.1 && nint(s.ben_unit(row, R)) != nint(s.psnno(row)))
      continue;
    // Weekly money becomes annual here: a debt of 100 a week raised to a bound of 0 adds 5,200.
    if (unit(row) > kWeeklyCent) {
      ++found.raised.units;
      found.raised.money += 52 * unit(row);
    } else if (unit(row) < -kWeeklyCent) {
      ++found.cut.units;
      // The change is negative, so subtracting it keeps the money cut at 0 or more.
      found.cut.money -= 52 * unit(row);
    }
  }
  return found;
}

std::string bounded_wealth_detail(const BoundedStartingWealth& found, bool raised, const std::string& file) {
  std::string records;
  for (std::size_t k = 0; k < found.first.size(); ++k) {
    // "and" comes before the last name when the list is complete, as in "1, 2 and 3"; a list cut
    // short keeps its commas.
    if (k > 0) records += k + 1 == found.first.size() && found.records == static_cast<int>(found.first.size())
                              ? " and "
                              : ", ";
    records += std::to_string(found.first[k]);
  }
  const bool one = found.records == 1;
  const std::string units = std::to_string(found.units) + (found.units == 1 ? " unit" : " units");
  return file + ": " + std::to_string(found.records) + (one ? " record" : " records") + " (" + units + "), " +
         (raised ? "raised by " : "cut by ") + money_text(found.money) + " in all;\n" +
         (one ? "it is record " : found.records == static_cast<int>(found.first.size()) ? "they are records "
                                                                                          : "the first are records ") +
         records;
}

void warn_of_bounded_starting_wealth(Job& job, const BoundedStartingWealthFound& found, const std::string& file) {
  for (const bool raised : {true, false}) {
    const BoundedStartingWealth& b = raised ? found.raised : found.cut;
    if (b.records == 0) continue;
    const int code = raised ? kRaisedDebtWarning : kCutWealthWarning;
    std::string detail = bounded_wealth_detail(b, raised, file);
    for (const std::string_view line : warning_catalogue_lines(code)) job.console().line(line);
    job.console().lines(detail);
    // A later simulation of the job reads the same records again.
    job.warnings.append_or_replace(code, std::move(detail));
  }
}
