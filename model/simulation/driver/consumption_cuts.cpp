/*
 * Turns the forward step's per-unit records into yearly totals, and those into text. The count
 * reads the job and work without changing them; the report takes its result, formats each year
 * once and sends the same line to the console and to the warning.
 */
#include "simulation/driver/consumption_cuts.h"

#include <algorithm>
#include <cstdio>

#include "core/nint.h"

std::vector<YearConsumptionCuts> count_consumption_cuts(const Job& job, const SimulationWork& work) {
  const Array2<ConsumptionStep>& steps = work.consumption_steps;
  std::vector<YearConsumptionCuts> years;
  if (steps.size() == 0) return years;
  const PopulationStore& p = job.population;
  const std::int32_t rows = std::min<std::int64_t>(p.unit_count, steps.extent(1));
  const int columns = static_cast<int>(std::min<std::int64_t>(p.years_held, steps.extent(2)));
  // The year of column 0, so that adding a column gives its year: 2015 with reference period 1
  // makes column 1 the year 2015.
  const int first_year = nint(job.options.SimulationFrameOptions(3)) - p.reference_period;
  for (int column = 1; column <= columns; ++column) {
    YearConsumptionCuts year;
    year.year = first_year + column;
    double shares = 0.0;
    for (std::int32_t row = 1; row <= rows; ++row) {
      const ConsumptionStep& step = steps(row, column);
      if (!step.stepped) continue;
      ++year.units;
      year.decided += step.decided;
      // A unit that decided 0 and kept 0 leaves here, before the division by its decided
      // consumption.
      if (!(step.kept < step.decided)) continue;
      ++year.lowered;
      if (!(step.kept > 0.0)) ++year.to_nothing;
      year.taken_off += step.decided - step.kept;
      shares += (step.decided - step.kept) / step.decided;
    }
    // Keeps the unit count above 0 for the percentage in the line.
    if (year.units == 0) continue;
    // Unweighted: cuts of 100 to 0 and 300 to 150 give (1 + 0.5) / 2 = 0.75, though 250 of 400 was
    // taken off.
    if (year.lowered > 0) year.mean_share = shares / static_cast<double>(year.lowered);
    years.push_back(year);
  }
  return years;
}

std::string consumption_cut_line(const YearConsumptionCuts& cuts) {
  char text[300];
  std::snprintf(text, sizeof text,
                "%d: consumption lowered to the unit's resources for %lld of %lld units "
                "(%.1f %%), by %.1f %% on average, %lld to nothing; taken off %.0f a week, "
                "%.1f %% of the %.0f decided by all units",
                cuts.year, static_cast<long long>(cuts.lowered), static_cast<long long>(cuts.units),
                100.0 * static_cast<double>(cuts.lowered) / static_cast<double>(cuts.units),
                100.0 * cuts.mean_share, static_cast<long long>(cuts.to_nothing), cuts.taken_off,
                cuts.decided > 0.0 ? 100.0 * cuts.taken_off / cuts.decided : 0.0, cuts.decided);
  return text;
}

void report_consumption_cuts(Job& job, const std::vector<YearConsumptionCuts>& years) {
  const bool any = std::any_of(years.begin(), years.end(),
                               [](const YearConsumptionCuts& y) { return y.lowered > 0; });
  if (!any) return;
  std::string lines;
  // Once one year has a cut, years without any are listed too.
  for (const YearConsumptionCuts& year : years) {
    const std::string line = consumption_cut_line(year);
    if (job.settings.progress_messages_on == 1) job.console().line(line);
    if (!lines.empty()) lines += '\n';
    lines += line;
  }
  job.warnings.append_or_replace(kConsumptionCutWarning, std::move(lines));
}
