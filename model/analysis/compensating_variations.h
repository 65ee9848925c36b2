#pragma once
// Compensating variations of the decile analysis: for each unit of the
// analysed cohort or cross-section, the change of wealth that gives it, on
// the solved grids of the job that values it, its value (Val) in the base
// population, discounted to the first simulated year in the simulation's
// prices; averaged by age and tenth of the decile ranking into columns
// 162..171 of the differences table.
//
// One pass over the periods and units with the current job's grids, or, when
// ModelOptions 40 is above 0.1, one pass per policy segment with the grids of
// the segment's comparison job, reloaded over the current job. The current
// job's configuration and grid are brought back after the last pass, so the
// rest of the job (the decile tables included) runs with its own options and
// writes into its own directory.

#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/base_population.h"
#include "analysis/compensating_variation_evaluator.h"
#include "analysis/decile_analysis.h"
#include "core/arrays.h"
#include "core/job.h"

// The calendar years a policy segment covers and the comparison job loaded
// at its start (empty: the job loaded before stays).
struct PolicySegment {
  int first_year = 0;
  int last_year = 0;
  std::string load;
};

// The segments 0..n of the job's settings (n = comparison_job_count; none
// when it is negative). Segment 0 covers the years 0 .. Y1 - 1, segment k
// Yk .. Y(k+1) - 1 and segment n Yn .. 99999, Y = comparison_job_bounds.
// More than three policy changes, which would need a fifth comparison job,
// stop the run.
std::vector<PolicySegment> policy_segments(const JobSettings& settings);

// The member of a unit whose state and age value the unit in year column t:
// the reference adult. The simulation values a couple at its reference
// adult's state and age and gives the partner that value, so a partner who
// does not head its unit is valued at the reference adult's row, period and
// age (and pension-age rule); its own state and age would give another value
// even under the base's own policy. `own` (row i at its own period) stands
// for a single adult, a reference adult, and a partner whose reference adult
// is not held in that year at a simulated age.
struct ValuedMember {
  int row = 0;
  int period = 0;
  int age = 0;
  int pension_age_rule = 0;
};
using PersonRows = std::unordered_map<long long, int>;  // person number -> row
PersonRows rows_of_persons(const PopulationStore& s);  // rows 1..unit_count
ValuedMember valued_member(const Job& job, const PersonRows& rows, int i, int t,
                           const ValuedMember& own);

// Fills base.compensating_variation_counts: the valued units (weight in
// column 3 above 0) and those whose stored answer was cut off at a bound,
// reported on the console and, by the decile tables, beside the table.
void compute_decile_compensating_variations(Job& job, Array2<double>& differences,
                                            const DecileRanking& ranking, BasePopulation& base);

// The counts of the answers stored for the units of `cv` (unit_count x 3),
// `outcomes` indexed by row.
CompensatingVariationCounts count_compensating_variation_answers(
    const Array2<double>& cv, const std::vector<CompensatingVariationOutcome>& outcomes);

// The per-tenth means: for each age of the life course with more than 50
// valued units, the weighted sums of column 1 of `cv` (unit_count x 3: the
// variation, the age, the weight) over tenths of weight in rank order, with
// the job's trimming, into columns 162..171 of `differences` (all rows
// cleared first).
void tabulate_compensating_variations(const Job& job, const std::vector<std::int32_t>& rank,
                                      const Array2<double>& cv, Array2<double>& differences);
