#pragma once
// The analysis driver: after a job, the analyses that AnalysisOptions switches
// on run in a fixed order on the population in the store. When the store holds
// no population and any analysis will run, the job's own saved population is
// loaded from the job directory first; it stays in the store afterwards.
//
// The analyses that hand over their work are computed side by side in one
// parallel region and written in the fixed order (analysis_work.h); one that
// runs its own parallel loops runs alone, between the work before it and the
// work after it.

#include <functional>
#include <optional>
#include <vector>

#include "analysis/analysis_work.h"
#include "core/job.h"

// The steps the driver calls, in its order; the default ones are the
// analyses themselves, tests put their own in place.
struct PopulationAnalysisSteps {
  std::function<void(Job&)> load_saved_population;
  std::function<void(Job&)> high_level_statistics;  // alone
  std::function<AnalysisWork(Job&, std::optional<int> cross_section_year,
                             std::optional<int> birth_year)>
      calibration;
  std::function<void(Job&)> no_adults_marker;  // written in its turn
  std::function<void(Job&)> deciles;           // alone
  std::function<std::vector<AnalysisWork>(Job&)> income_moments;
  std::function<void(Job&)> distribution;  // alone
  std::function<AnalysisWork(Job&)> poverty;
  std::function<AnalysisWork(Job&)> long_file;
};
const PopulationAnalysisSteps& population_analysis_steps();

// True when some analysis will run: the high-level statistics, decile
// analysis, income moments or distributional analysis (each above 0.1), or
// the calibration analysis, poverty analysis or long-file export (above 0.5).
bool any_population_analysis_on(const Job& job);

void run_population_analyses(Job& job);
void run_population_analyses(Job& job, const PopulationAnalysisSteps& steps);

// The calibration block alone (the estimation job's analyses): no switch is
// tested and nothing is loaded.
void run_calibration_analyses(Job& job);
void run_calibration_analyses(Job& job, const PopulationAnalysisSteps& steps);

// "no_adults.xls" in the job directory: the template with 0 in cell A1 of its
// sheet "sim_output". Always through the workbook exchange.
void write_no_adults_marker(Job& job);
