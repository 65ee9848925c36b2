/*
 * Compares the two records of a couple amount by amount and turns what differs into one warning.
 * The scan goes through the records in order, looks up a partner for a record giving more than one
 * adult, and marks both as seen before comparing them. Its result feeds the detail text, which is
 * printed after the catalogue's lines and then handed to the job's warning log. Record and field
 * numbers count from 1, and 0 stands for no partner.
 */
#include "population/starting_couple_money.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "core/nint.h"
#include "core/warning_catalogue.h"
#include "population/partner_search.h"
#include "population/starting_money_fields.h"

namespace {

double field_of(std::span<const StartingRecord> records, int record, int field) {
  return records[static_cast<std::size_t>(record - 1)][static_cast<std::size_t>(field - 1)];
}

int partner_record(std::span<const StartingRecord> records, int record) {
  return nearest_row_of_same_unit(record, static_cast<int>(records.size()),
                                  [&](int r) { return nint(field_of(records, r, 2)); });
}

// The tolerance is relative but never tighter than for an amount of 1: 30000 may be off by
// 0.00003, while 0 and 0.5 are compared against 1e-9.
bool differ(double a, double b) {
  return std::abs(a - b) > 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

const char* field_name(int field) {
  for (const StartingMoneyField& m : kStartingMoneyFields)
    if (m.field == field) return m.name;
  return "";
}

}  // namespace

CoupleMoneyDifferences find_couple_money_differences(const Job& job,
                                                     std::span<const StartingRecord> records) {
  CoupleMoneyDifferences found;
  if (!(job.options.ModelOptions(18) > 0.1)) return found;
  const int count = static_cast<int>(records.size());
  std::vector<char> paired(records.size(), 0);
  constexpr std::size_t kFields = std::size(kStartingMoneyFields);
  std::array<bool, kFields> any{};
  for (int record = 1; record <= count; ++record) {
    if (paired[static_cast<std::size_t>(record - 1)] || !(field_of(records, record, 5) > 1.1)) continue;
    const int partner = partner_record(records, record);
    if (partner == 0) continue;
    // Both are marked before the comparison, so the couple is not taken again from its other
    // record, whether or not it differs.
    paired[static_cast<std::size_t>(record - 1)] = paired[static_cast<std::size_t>(partner - 1)] = 1;
    bool differs = false;
    for (std::size_t k = 0; k < kFields; ++k) {
      const int field = kStartingMoneyFields[k].field;
      if (!differ(field_of(records, record, field), field_of(records, partner, field))) continue;
      // Kept by position in the field table, not by field number, so the fields later come out in
      // table order and without duplicates.
      any[k] = true;
      differs = true;
    }
    if (!differs) continue;
    ++found.couples;
    // Only the naming stops at the limit; the count above goes on.
    if (static_cast<int>(found.first.size()) < kCoupleMoneyCouplesNamed)
      found.first.emplace_back(std::min(record, partner), std::max(record, partner));
  }
  for (std::size_t k = 0; k < kFields; ++k)
    if (any[k]) found.fields.push_back(kStartingMoneyFields[k].field);
  return found;
}

std::string couple_money_detail(const CoupleMoneyDifferences& found, const std::string& file) {
  std::string fields;
  for (std::size_t k = 0; k < found.fields.size(); ++k) {
    if (k > 0) fields += k + 1 == found.fields.size() ? " and " : ", ";
    fields += std::to_string(found.fields[k]) + " (" + field_name(found.fields[k]) + ")";
  }
  std::string couples;
  for (std::size_t k = 0; k < found.first.size(); ++k) {
    if (k > 0) couples += ", ";
    couples += std::to_string(found.first[k].first) + " and " + std::to_string(found.first[k].second);
  }
  const bool one = found.couples == 1;
  return file + ": " + std::to_string(found.couples) + (one ? " couple differs" : " couples differ") +
         " in field" + (found.fields.size() == 1 ? " " : "s ") + fields + ";\n" +
         (one ? "its records are " : "the first are records ") + couples;
}

void warn_of_couple_money_differences(Job& job, std::span<const StartingRecord> records,
                                      const std::string& file) {
  const CoupleMoneyDifferences found = find_couple_money_differences(job, records);
  if (found.couples == 0) return;
  std::string detail = couple_money_detail(found, file);
  for (const std::string_view line : warning_catalogue_lines(kCoupleMoneyWarning)) job.console().line(line);
  job.console().lines(detail);
  // The text is moved away here, so it has to be printed first.
  job.warnings.append_warning(kCoupleMoneyWarning, std::move(detail));
}
