#include "analysis/high_level_stats.h"

#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "numerics/csv_table.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMostYears = 5;  // AnalysisOptions elements 76 to 80

// The store column of a listed year; a year the simulated population does
// not hold stops the run.
int store_column_of(const Job& job, int year, int list_position) {
  const PopulationStore& s = job.population;
  const int column = year - nint(job.options.SimulationFrameOptions(3)) + s.reference_period;
  if (column < 1 || column > s.years_held) {
    const int first = year - column + 1;
    fatal_stop({format("the high-level statistics are asked for %d (AnalysisOptions element %d),",
                       year, 75 + list_position),
                format("but the simulated population holds the years %d to %d", first,
                       first + s.years_held - 1)});
  }
  return column;
}

void annualise(Array2<double>& table) {
  for (int g = 1; g <= kAgeGroups; ++g)
    for (int k = 10; k <= 27; ++k) table(k, g) *= 52.0;
}

void write_year_csv(Job& job, int year, Array2<double>& statistics,
                    const MacroAggregates& aggregates, const Array2<double>* differences) {
  for (int g = 1; g <= kAgeGroups; ++g) {
    statistics(40, g) = aggregates.items[g - 1];
    statistics(41, g) = aggregates.items[4 + g - 1];
  }
  statistics(42, 1) = aggregates.items[8];
  statistics(42, 2) = aggregates.items[9];
  statistics(42, 3) = statistics(42, 4) = 0.0;
  const std::string field = format("%4d", year);
  copy_file((job.run.root_directory / "analysis_files" / "hi_level_statistics.xls").string(),
            (job.run.job_directory / ("hi_level_stats" + field + ".xls")).string());
  CsvBuffer buffer;
  auto write = [&](const Array2<double>& table, const std::string& name) {
    buffer.values = table;
    buffer.row_count = kGroupStatistics;
    buffer.column_count = kAgeGroups;
    write_table_csv(buffer, (job.run.job_directory / "anals" / name).string(), 3);
  };
  write(statistics, "hi_level_stats" + field + ".csv");
  if (differences) write(*differences, "hi_level_stats_diff" + field + ".csv");
}

}  // namespace

void ANALYSIS_HILEVEL(Job& job) { ANALYSIS_HILEVEL(job, {}); }

void ANALYSIS_HILEVEL(Job& job, const HighLevelRoutines& routines) {
  JobOptions& o = job.options;
  HighLevelBase base;
  bool differences = load_high_level_base(job, base, routines.csv_read);
  if (differences) scale_base_to_current_prices(job, base);

  const int year_count = nint(o.AnalysisOptions(75));
  if (year_count > kMostYears)
    fatal_stop({format("AnalysisOptions element 75 asks for the high-level statistics of %d years,",
                       year_count),
                "expected at most 5, listed in elements 76 to 80"});
  const int rows = job.population.unit_count;
  for (int position = 1; position <= year_count; ++position) {
    const int year = nint(o.AnalysisOptions(75 + position));
    if (o.AnalysisOptions(74) > 0.5 &&
        (year < base.header.first_year || year > base.header.last_year)) {
      job.console().line("cannot generate differences with base in years outside");
      job.console().line("of period simulated by base - this option suppressed");
      job.console().prompt(" press enter to continue or close window to exit");
      o.AnalysisOptions(74) = 0.0;
      differences = false;
    }
    const int column = store_column_of(job, year, position);
    const YearColumns simulated_year = store_year_columns(job.population, column);
    Array2<double> statistics = compute_age_group_statistics(job, simulated_year);
    const MacroAggregates aggregates = compute_macro_aggregates(job, simulated_year);
    annualise(statistics);
    Array2<double> difference_table;
    if (differences) {
      const int base_column = year - base.header.first_year + 1;
      difference_table =
          compute_age_group_statistics(job, base_year_columns(base, rows, base_column));
      annualise(difference_table);
      for (std::int64_t k = 0; k < difference_table.size(); ++k)
        difference_table.data()[k] = statistics.data()[k] - difference_table.data()[k];
    }
    const Array2<double>* diff = differences ? &difference_table : nullptr;
    if (o.AnalysisOptions(33) < 0.5 && job.settings.CommsFlags[0] == 1) {
      if (!routines.write_workbook)
        internal_error(
            "the high-level statistics workbook cannot be written: no workbook "
            "exchange in this build");
      routines.write_workbook(job, year, statistics, aggregates, diff);
    } else {
      write_year_csv(job, year, statistics, aggregates, diff);
    }
  }
}
