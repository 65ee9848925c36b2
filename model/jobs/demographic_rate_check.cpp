/*
 * Checks each cell of the loaded demographic tables against the range its table number implies.
 * The number picks a kind and the kind picks the test. The first cell to fail goes to stop_at,
 * which does not return, so a later bad cell shows only once the earlier one is put right.
 */
#include "jobs/demographic_rate_check.h"

#include <string>

#include "core/fatal.h"
#include "core/text.h"

namespace {

enum class RateKind { kDeathRate, kProbability, kNone };

RateKind rate_kind(int table) {
  if (table <= 2) return RateKind::kDeathRate;
  if (table <= 30 || table >= 33) return RateKind::kProbability;
  return RateKind::kNone;
}

// Tables 31 and 32 would fall through to the birth text, but they are skipped before a message is
// built.
const char* table_content(int table) {
  if (table <= 2) return "death rates per 100,000";
  if (table <= 16) return "separation probabilities";
  if (table <= 30) return "marriage probabilities";
  return "birth probabilities";
}

// NaN fails the probability test too, since its comparisons are false.
bool valid(RateKind kind, double value) {
  if (kind == RateKind::kDeathRate) return value >= 0.0;  // false for NaN as well
  return value >= -kProbabilityTolerance && value <= 1.0 + kProbabilityTolerance;
}

[[noreturn]] void stop_at(int table, RateKind kind, int age, const std::string& column,
                          double value) {
  const std::string expected =
      kind == RateKind::kDeathRate
          ? "expected a death rate per 100,000 of 0 or more (100,000 and above is certain death)"
          : "expected a probability from 0 to 1: the " + std::string(table_content(table)) +
                " of this table are not rates per 100,000";
  // Ten digits keep a small excess visible: 1.000002 would print as 1 with plain %g.
  fatal_stop({"DEMOGRAPHIC PARAMETERS, table " + std::to_string(table) + " (" +
                  table_content(table) + "), age " + std::to_string(age) + ", " + column +
                  ": " + format("%.10g", value) + " is not a valid value",
              expected});
}

}  // namespace

void check_demographic_rates(const DemographicWorkbookTables& tables) {
  const WorkbookTableBlock& block = tables.DB;
  const TableBounds& b = tables.bounds;
  for (int t = 1; t <= b.table_count() && t <= block.table_count; ++t) {
    const RateKind kind = rate_kind(t);
    // Without this skip valid() would judge the table as probabilities, and 2.5 expected children
    // would stop the load.
    if (kind == RateKind::kNone) continue;
    for (int age = b.first_row(t); age <= b.last_row(t); ++age) {
      const int row = age - block.row_lo + 1;
      if (!valid(kind, block.values(row, 1, t))) stop_at(t, kind, age, "lead1", block.values(row, 1, t));
      if (!valid(kind, block.values(row, 2, t))) stop_at(t, kind, age, "lead2", block.values(row, 2, t));
      for (int year = b.first_column(t); year <= b.last_column(t); ++year) {
        // Columns 1 and 2 hold the leads, so year column_lo lands on column 3.
        const double value = block.values(row, year - block.column_lo + 3, t);
        if (!valid(kind, value)) stop_at(t, kind, age, "year " + std::to_string(year), value);
      }
    }
  }
}
