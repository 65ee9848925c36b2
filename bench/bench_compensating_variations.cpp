// The compensating-variation stage of the decile analysis on the example's
// population: the tax-rise job of the compensating-variation root, its units
// valued on its own solved grids (one pass), serial as the stage is.

#include <benchmark/benchmark.h>

#include <set>
#include <sstream>
#include <stdexcept>

#include "analysis/base_population.h"
#include "analysis/compensating_variation_evaluator.h"
#include "analysis/compensating_variations.h"
#include "analysis/compensating_variations_testing.h"
#include "analysis/decile_analysis.h"
#include "core/nint.h"
#include "decisions/grid/axes_su.h"
#include "jobs/load_job.h"
#include "population/saved_population_reader.h"
#include "testing/thread_count.h"

namespace {

// Everything the timed stage needs, loaded once, plus two counts of the work in a pass. The
// constructor works in order: the root is made before the job is loaded from it, and the base
// population is loaded before the ranking that takes it. A failed root or a ranking without
// analysed years throws, so nothing is timed on a partial set-up.
struct LoadedStage {
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  Run run{out, in, root.path()};
  Job job{run};
  BasePopulation base;
  DecileRanking ranking;
  Array2<double> differences;
  long long valued = 0;  // unit years valued per pass
  int slice_reads = 0;   // per pass

  LoadedStage() {
    const std::string failure = make_compensating_variation_root(EXAMPLES_DIR "/uk", root);
    if (!failure.empty()) throw std::runtime_error(failure);
    load_job(job, "Job File3", kFirstLoad, false);
    int saved = 0, last_year = 0;
    load_saved_population(job, job.run.job_directory, saved, last_year);
    AXES_SU(job);
    load_base_population(job, base);
    if (!rank_for_deciles(job, &base, ranking)) throw std::runtime_error("no analysed years");
    differences.resize(job.settings.age_count, 181);
    const PopulationStore& s = job.population;
    std::set<int> slices;
    for (int row = 1; row <= s.unit_count; ++row) {
      // Counts only units of the cohort that is valued; the ranking is indexed by the store's row
      // number, from 1.
      if (ranking.birth_year[static_cast<std::size_t>(row)] != kCompensatingVariationCohort) continue;
      for (int t = 1; t <= s.years_held; ++t)
        if (s.age(row, t) > 0.1) {
          ++valued;
          // Periods count from 1 at the age in ModelOptions(6): if that is 20, age 45 gives period
          // 26.
          const int period = nint(s.age(row, t) - job.options.ModelOptions(6) + 1.0);
          slices.insert(slice_of_period(job, period).slice);
        }
    }
    // The set keeps each slice once, so many unit years in the same slice count as one read.
    slice_reads = static_cast<int>(slices.size());
  }
};

void BM_CompensatingVariations(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count, and the load should happen once. It is built before the thread count is set
  // to one, so that limit does not cover the loading.
  static LoadedStage* stage = new LoadedStage;
  ScopedThreadCount one_thread(1);
  for (auto _ : state)
    compute_decile_compensating_variations(stage->job, stage->differences, stage->ranking,
                                           stage->base);
  // The count is for one pass; this flag multiplies it by the iterations and divides by the time,
  // giving unit years valued per second.
  state.counters["units_valued"] =
      benchmark::Counter(static_cast<double>(stage->valued), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["slice_reads_per_pass"] = stage->slice_reads;
}
BENCHMARK(BM_CompensatingVariations)->Unit(benchmark::kMillisecond);

}  // namespace
