/*
 * Works out statistics by age group and ten macro aggregates for the listed years of the simulated
 * population, with differences from a base population where one is loaded, and writes them year by
 * year as a workbook or CSV tables. The run passes over the years three times: a planning loop
 * fixes each year's column and whether it gets differences, a parallel loop does the sums, and a
 * serial loop scales, subtracts and writes. The planning loop predicts what the serial loop will
 * decide, so their conditions must change together.
 */
#include "analysis/high_level_stats.h"

#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis_output.h"
#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMostYears = 5;  // AnalysisOptions elements 76 to 80

// The store column of a listed year; a year the simulated population does
// not hold stops the run.
int store_column_of(const Job& job, int year, int list_position) {
  const PopulationStore& s = job.population;
  // With the reference year 2017 in column 3, the year 2019 is column 2019 - 2017 + 3 = 5.
  const int column = year - nint(job.options.SimulationFrameOptions(3)) + s.reference_period;
  if (column < 1 || column > s.years_held) {
    // The calendar year of column 1, found by stepping back from the year asked for: 2021 in
    // column 7 gives 2015.
    const int first = year - column + 1;
    fatal_stop({format("the high-level statistics are asked for %d (AnalysisOptions element %d),",
                       year, 75 + list_position),
                format("but the simulated population holds the years %d to %d", first,
                       first + s.years_held - 1)});
  }
  return column;
}

// Takes rows 10 to 27 from weekly to yearly amounts in place, so it must run exactly once on a
// table; the other rows keep their values.
void annualise(Array2<double>& table) {
  for (int g = 1; g <= kAgeGroups; ++g)
    for (int k = 10; k <= 27; ++k) table(k, g) *= 52.0;
}

// Rows first..last of a table, all four groups.
Array2<double> entries(const Array2<double>& table, int first, int last) {
  Array2<double> part(last - first + 1, kAgeGroups);
  for (int g = 1; g <= kAgeGroups; ++g)
    for (int k = first; k <= last; ++k) part(k - first + 1, g) = table(k, g);
  return part;
}

void write_year_workbook(const Job& job, const std::string& workbook,
                         const Array2<double>& statistics, const MacroAggregates& aggregates,
                         const Array2<double>* differences) {
  std::vector<AnalysisRange> ranges;
  auto add_tables = [&](const char* sheet, const Array2<double>& table) {
    // Table rows 10, 30 and 38 start at the sheet row of the same number; only rows 1 to 3 are
    // moved, to start at row 5.
    ranges.push_back({sheet, 5, 6, entries(table, 1, 3)});
    ranges.push_back({sheet, 10, 6, entries(table, 10, 27)});
    ranges.push_back({sheet, 30, 6, entries(table, 30, 36)});
    ranges.push_back({sheet, 38, 6, entries(table, 38, 38)});
  };
  add_tables("summary stats", statistics);
  Array2<double> macro(10, 1);
  for (int k = 1; k <= 10; ++k) macro(k, 1) = aggregates.items[k - 1];
  ranges.push_back({"summary stats", 3, 13, macro});
  if (differences) add_tables("difference stats", *differences);
  write_analysis_workbook(job, "hi_level_statistics.xls", workbook, ranges);
}

void write_year_csv(const Job& job, const std::string& field, const std::string& workbook,
                    Array2<double>& statistics, const MacroAggregates& aggregates,
                    const Array2<double>* differences) {
  // The CSV form has no separate range for the aggregates, so they go into rows 40 to 42 of the
  // statistics: items 0 to 3, items 4 to 7, then items 8 and 9 with two zeros. This overwrites the
  // caller's table, so differences must be taken before the call.
  for (int g = 1; g <= kAgeGroups; ++g) {
    statistics(40, g) = aggregates.items[g - 1];
    statistics(41, g) = aggregates.items[4 + g - 1];
  }
  statistics(42, 1) = aggregates.items[8];
  statistics(42, 2) = aggregates.items[9];
  statistics(42, 3) = statistics(42, 4) = 0.0;
  std::vector<AnalysisCsvTable> tables{
      {"hi_level_stats" + field + ".csv", statistics, 3, std::nullopt}};
  if (differences)
    tables.push_back({"hi_level_stats_diff" + field + ".csv", *differences, 3, std::nullopt});
  write_analysis_csv_tables(job, "hi_level_statistics.xls", workbook, tables);
}

}  // namespace

void ANALYSIS_HILEVEL(Job& job) { run_high_level_statistics(job, {}); }

namespace {

// Uses the column formula of store_column_of but does not stop the run on a year outside those
// held, so one held year is enough to go on.
bool any_listed_year_held(const Job& job, int year_count) {
  const PopulationStore& s = job.population;
  for (int position = 1; position <= year_count; ++position) {
    const int column = nint(job.options.AnalysisOptions(75 + position)) -
                       nint(job.options.SimulationFrameOptions(3)) + s.reference_period;
    if (column >= 1 && column <= s.years_held) return true;
  }
  return false;
}

}  // namespace

void run_high_level_statistics(Job& job, const HighLevelRoutines& routines) {
  JobOptions& o = job.options;
  const int year_count = nint(o.AnalysisOptions(75));
  if (year_count > kMostYears)
    fatal_stop({format("AnalysisOptions element 75 asks for the high-level statistics of %d years,",
                       year_count),
                "expected at most 5, listed in elements 76 to 80"});
  // Years listed of which the population holds none: the load said that no
  // file is written, and none is, nor is the base read for them.
  if (year_count >= 1 && !any_listed_year_held(job, year_count)) return;

  HighLevelBase base;
  bool differences = load_high_level_base(job, base, routines.csv_read);
  if (differences) scale_base_to_current_prices(job, base);
  const int rows = job.population.unit_count;

  // The tables of every listed year, worked out at once: the age groups of
  // the simulated population and of the base, and the aggregates, are items
  // of one parallel loop, each a sum over the rows in order. The years are
  // the ones the loop below reaches, with the differences it keeps.
  struct YearTables {
    int column = 0;
    bool differences = false;
    YearColumns simulated, base;
    Array2<double> statistics, base_statistics;
    MacroAggregates aggregates;
  };
  std::vector<YearTables> years;
  {
    // Local copies stand in for the option and flag that the serial loop changes later. The first
    // year outside the base ends differences for the rest of the list: with a base of 2010 to 2015
    // and the years 2012, 2016, 2014, only 2012 gets them.
    bool with_base = differences;
    bool asked = o.AnalysisOptions(74) > 0.5;
    const PopulationStore& s = job.population;
    for (int position = 1; position <= year_count; ++position) {
      const int year = nint(o.AnalysisOptions(75 + position));
      if (asked && (year < base.header.first_year || year > base.header.last_year)) {
        asked = false;
        with_base = false;
      }
      const int column = year - nint(o.SimulationFrameOptions(3)) + s.reference_period;
      // The serial loop stops the run at such a year, so later ones need no sums. Breaking here,
      // not skipping, keeps element position - 1 matched to its list position.
      if (column < 1 || column > s.years_held) break;
      YearTables& y = years.emplace_back();
      y.column = column;
      y.differences = with_base;
      y.simulated = store_year_columns(s, column);
      // Sized before the parallel loop, because the items of one year share this table.
      y.statistics.resize(kGroupStatistics, kAgeGroups);
      if (with_base) {
        y.base = base_year_columns(base, rows, year - base.header.first_year + 1);
        y.base_statistics.resize(kGroupStatistics, kAgeGroups);
      }
    }
  }
  // Four simulated groups, four base groups and one item for the aggregates make 9 per year. Item
  // 22 is thus year index 2, remainder 4: the first age group of that year's base.
  constexpr int kItemsPerYear = 2 * kAgeGroups + 1;
  parallel_for(0, static_cast<std::int64_t>(years.size()) * kItemsPerYear, Schedule::kDynamic,
               [&](int, std::int64_t i) {
                 YearTables& y = years[static_cast<std::size_t>(i / kItemsPerYear)];
                 const int item = static_cast<int>(i % kItemsPerYear);
                 if (item < kAgeGroups) {
                   compute_age_group_column(job, y.simulated, item + 1, y.statistics);
                 } else if (item < 2 * kAgeGroups) {
                   if (y.differences)
                     compute_age_group_column(job, y.base, item - kAgeGroups + 1,
                                              y.base_statistics);
                 } else {
                   y.aggregates = compute_macro_aggregates(job, y.simulated);
                 }
               });

  for (int position = 1; position <= year_count; ++position) {
    const int year = nint(o.AnalysisOptions(75 + position));
    if (o.AnalysisOptions(74) > 0.5 &&
        (year < base.header.first_year || year > base.header.last_year)) {
      job.console().line("cannot generate differences with base in years outside");
      job.console().line("of period simulated by base - this option suppressed");
      job.console().prompt(" press enter to continue or close window to exit");
      // Switching the option off in the job keeps the message from appearing again for later
      // years.
      o.AnalysisOptions(74) = 0.0;
      differences = false;
    }
    const int column = store_column_of(job, year, position);
    YearTables& tables = years[static_cast<std::size_t>(position - 1)];
    // Catches the planning loop and this one disagreeing, before sums of the wrong column or a
    // missing base table are used.
    if (tables.column != column || tables.differences != differences)
      internal_error("the high-level statistics of " + std::to_string(year) +
                     " were worked out for another column or base");
    Array2<double>& statistics = tables.statistics;
    const MacroAggregates& aggregates = tables.aggregates;
    annualise(statistics);
    Array2<double> difference_table;
    if (differences) {
      // The base table is moved out and becomes the difference, simulated less base, in place.
      // Both sides must be yearly first: weekly values of 10 and 8 give 520 - 416 = 104.
      difference_table = std::move(tables.base_statistics);
      annualise(difference_table);
      for (std::int64_t k = 0; k < difference_table.size(); ++k)
        difference_table.data()[k] = statistics.data()[k] - difference_table.data()[k];
    }
    const Array2<double>* diff = differences ? &difference_table : nullptr;
    const std::string field = format("%4d", year);
    const std::string workbook = "hi_level_stats" + field + ".xls";
    if (analysis_output_form(job) == AnalysisOutputForm::kWorkbook) {
      write_year_workbook(job, workbook, statistics, aggregates, diff);
    } else {
      write_year_csv(job, field, workbook, statistics, aggregates, diff);
    }
  }
}
