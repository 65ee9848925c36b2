/*
 * Builds two births tables from the innovations' child records and writes either as a single
 * column. The cohort table follows each person through the whole history and groups by birth year;
 * the yearly table goes through the population one year column at a time. Both read newborns
 * through one helper, but the cohort table only reads the job, while the yearly one also changes
 * its options.
 */
#include "simulation/driver/dem_results.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/event_table_reads.h"
#include "numerics/csv_table.h"

namespace {

constexpr const char* kCompleted = "completed demographic analysis";

double newborns(const Job& job, std::int32_t row, int history_index) {
  return table_at(job.innovations.children_by_age, "children_by_age", row, history_index, 1);
}

void write_dem_results(const Job& job, const Vec1<double>& values) {
  CsvBuffer buffer;
  buffer.row_count = static_cast<std::int32_t>(values.size());
  buffer.column_count = 1;
  buffer.values.resize(buffer.row_count, 1);
  for (std::int32_t k = 1; k <= buffer.row_count; ++k) buffer.values(k, 1) = values(k);
  write_table_csv(buffer, (job.run.job_directory / "dem_results.csv").string(), 3);
}

// Calendar year of birth of a row: from its age in the reference year, or,
// when absent then, in the first year it is present; false when never present.
bool birth_year_of(const Job& job, std::int32_t row, int& birth_year) {
  const PopulationStore& p = job.population;
  const int base_year = nint(job.options.SimulationFrameOptions(3));
  // Ages are stored as doubles and one of 0.5 or less means absent, so a row aged 0 gives no birth
  // year here.
  if (p.age(row, p.reference_period) > 0.5) {
    birth_year = nint(base_year - p.age(row, p.reference_period));
    return true;
  }
  for (int t = 1; t <= p.years_held; ++t)
    if (p.age(row, t) > 0.5) {
      // With base year 2015 in column 2, a row first present in column 4 at age 20 is born in 2015
      // + 2 - 20 = 1997.
      birth_year = nint(base_year + (t - p.reference_period) - p.age(row, t));
      return true;
    }
  return false;
}

}  // namespace

Vec1<double> cohort_births(const Job& job) {
  const JobOptions& o = job.options;
  const PopulationStore& p = job.population;
  const int first_year = nint(o.SimulationFrameOptions(11));
  const int rows = std::max(nint(o.AnalysisOptions(49) - o.SimulationFrameOptions(11) + 1), 0);
  const int histories = job.settings.age_count + job.settings.first_table_age;
  Vec1<double> total(rows), members(rows);
  for (std::int32_t r = 1; r <= p.unit_count; ++r) {
    int birth_year = 0;
    if (!birth_year_of(job, r, birth_year)) continue;
    const int k = birth_year - first_year + 1;
    // Members born outside the table's years are dropped, births included.
    if (k < 1 || k > rows) continue;
    for (int h = 1; h <= histories; ++h)
      if (newborns(job, r, h) > 0.5) total(k) += 1.0;
    members(k) += 1.0;
  }
  Vec1<double> table(rows);
  // Ten members with one birth each give 10, eleven with two each give 2; a year without members
  // stays 0 and is never divided by.
  for (int k = 1; k <= rows; ++k) table(k) = members(k) > 10 ? total(k) / members(k) : total(k);
  return table;
}

Vec1<double> yearly_births(Job& job) {
  JobOptions& o = job.options;
  const PopulationStore& p = job.population;
  const OptionRecord& sf = o.SimulationFrameOptions;
  const double first = std::max(o.AnalysisOptions(62), sf(3) - sf(5));
  const double last = std::min(o.AnalysisOptions(63), sf(3) + sf(4) - 1);
  o.AnalysisOptions(62) = first;
  o.AnalysisOptions(63) = last;
  const int rows = std::max(nint(last - first + 1), 0);
  Vec1<double> table(rows);
  for (int k = 0; k < rows; ++k) {
    // The reference period is the column of the base year: 2014 with base 2015 in column 2 is
    // column 1.
    const int c = nint(first) + k - nint(sf(3)) + p.reference_period;
    if (c < 1 || c > p.years_held)
      fatal_stop({"yearly births asked for the year " + std::to_string(nint(first) + k) +
                      ", year column " + std::to_string(c),
                  "expected a year column within 1.." + std::to_string(p.years_held) +
                      " of the population store",
                  kContactSupport});
    for (std::int32_t r = 1; r <= p.unit_count; ++r) {
      const int a = nint(p.age(r, c));
      // Only the row whose person number is the unit's identifier counts, since a partner's record
      // can hold the same newborn.
      if (a <= 0 || a > 55 || nint64(p.psnno(r)) != nint64(p.ben_unit(r, c))) continue;
      const int h = nint(p.age(r, c) - o.ModelOptions(6) + 1) + job.settings.first_table_age;
      // Adds the recorded value itself, so 2 counts as two births and 0.5 as half, unlike the
      // cohort table's threshold.
      table(k + 1) += newborns(job, r, h);
    }
  }
  return table;
}

void write_cohort_births_and_end(Job& job) {
  write_dem_results(job, cohort_births(job));
  // Does not return, so the table has to be written first.
  end_program({kCompleted});
}

void write_yearly_births(Job& job) {
  write_dem_results(job, yearly_births(job));
  job.console().line(kCompleted);
}
