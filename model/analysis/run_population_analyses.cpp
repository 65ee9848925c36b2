/*
 * Turns the AnalysisOptions switches into calls of the steps in a PopulationAnalysisSteps. Steps
 * that return AnalysisWork collect in an AnalysisQueue, which runs them when an analysis that must
 * run alone comes up, when queueing fails, or at the end. Which calibration work is queued depends
 * on the lists of years and birth cohorts and on ModelOptions element 18.
 */
#include "analysis/run_population_analyses.h"

#include <string>

#include "analysis/analysis_output.h"
#include "analysis/calibration_analysis.h"
#include "analysis/decile_analysis.h"
#include "analysis/distributional_analysis.h"
#include "analysis/high_level_stats.h"
#include "analysis/income_moments.h"
#include "analysis/long_file.h"
#include "analysis/poverty_analysis.h"
#include "core/fatal.h"
#include "core/nint.h"
#include "population/population_store.h"
#include "population/saved_population_reader.h"

namespace {

void load_own_saved_population(Job& job) {
  int saved_unit_count = 0, saved_last_year = 0;
  load_saved_population(job, job.run.job_directory, saved_unit_count, saved_last_year);
}

// The count of a list held in AnalysisOptions after element `count_element`,
// refused when the list would run into the elements that follow it.
int listed_count(const Job& job, int count_element, int capacity, const char* what) {
  // Capacity keeps the list clear of the next count: years start at element 3, so ten end at 12,
  // and an eleventh would read element 13, the cohort count, as a year.
  const int n = nint(job.options.AnalysisOptions(count_element));
  if (n > capacity)
    fatal_stop({"AnalysisOptions element " + std::to_string(count_element) + " asks for " +
                    std::to_string(n) + " " + what + " of the calibration analysis",
                "the record holds at most " + std::to_string(capacity) + " (elements " +
                    std::to_string(count_element + 1) + " to " +
                    std::to_string(count_element + capacity) + ")"});
  return n;
}

// The work of the analyses, in their order, for one region. An analysis
// that runs alone first runs the work queued before it; so does a failure
// while work is being queued, which then stops the analyses as it would have
// stopped them in its turn.
class AnalysisQueue {
 public:
  void push(AnalysisWork work) { work_.push_back(std::move(work)); }
  void push(std::vector<AnalysisWork> work) {
    for (AnalysisWork& w : work) work_.push_back(std::move(w));
  }
  // If run() throws inside the catch, that exception leaves instead of the one caught, so the
  // earlier analysis's failure is the one reported.
  template <typename Queueing>
  void queue(Queueing&& queueing) {
    try {
      queueing();
    } catch (...) {
      run();
      throw;
    }
  }
  void alone(const std::function<void(Job&)>& analysis, Job& job) {
    run();
    analysis(job);
  }
  void run() {
    // The member is emptied before the work starts, so a throw from run_analysis_work leaves
    // nothing behind that a later run() would repeat.
    std::vector<AnalysisWork> work = std::move(work_);
    work_.clear();
    run_analysis_work(work);
  }

 private:
  std::vector<AnalysisWork> work_;
};

void queue_calibration_analyses(Job& job, const PopulationAnalysisSteps& steps,
                                AnalysisQueue& queue) {
  if (job.options.ModelOptions(18) <= 0.1) {
    AnalysisWork marker;
    // Holds references to job and steps, so both must outlive the queue's run.
    marker.write = [&job, &steps] { steps.no_adults_marker(job); };
    queue.push(std::move(marker));
    return;
  }
  const OptionRecord& ao = job.options.AnalysisOptions;
  if (ao(2) > 0.5) {
    const int n = listed_count(job, 2, 10, "cross-section years");
    for (int k = 1; k <= n; ++k) queue.push(steps.calibration(job, nint(ao(2 + k)), std::nullopt));
  }
  if (ao(13) > 0.5) {
    const int m = listed_count(job, 13, 11, "birth cohorts");
    for (int k = 1; k <= m; ++k) queue.push(steps.calibration(job, std::nullopt, nint(ao(13 + k))));
  }
  // With both counts 0 there is a single calibration, given neither a year nor a cohort.
  if (ao(2) + ao(13) < 0.5) queue.push(steps.calibration(job, std::nullopt, std::nullopt));
}

}  // namespace

const PopulationAnalysisSteps& population_analysis_steps() {
  // Filled by position: the order must follow the struct's members. Several share one function
  // type, so two swapped entries would still compile.
  static const PopulationAnalysisSteps steps{
      load_own_saved_population,     ANALYSIS_HILEVEL,
      calibration_analysis_work,     write_no_adults_marker,
      analyse_deciles_against_base,  income_moments_analysis_work,
      analyse_distribution,          poverty_analysis_work,
      long_file_work,
  };
  return steps;
}

// The thresholds must stay equal to those in run_population_analyses, which relies on this answer
// to decide whether to load.
bool any_population_analysis_on(const Job& job) {
  const OptionRecord& ao = job.options.AnalysisOptions;
  return ao(73) > 0.1 || ao(1) > 0.5 || ao(34) > 0.1 || ao(25) > 0.1 || ao(55) > 0.1 ||
         ao(56) > 0.5 || ao(41) > 0.5;
}

void run_population_analyses(Job& job) { run_population_analyses(job, population_analysis_steps()); }

void run_population_analyses(Job& job, const PopulationAnalysisSteps& steps) {
  // Each switch is tested against its own threshold, so an analysis switched
  // on from 0.1 never starts on an empty store.
  if (!population_in_memory(job) && any_population_analysis_on(job))
    steps.load_saved_population(job);
  const OptionRecord& ao = job.options.AnalysisOptions;
  AnalysisQueue queue;
  if (ao(73) > 0.1) queue.alone(steps.high_level_statistics, job);
  if (ao(1) > 0.5) queue.queue([&] { queue_calibration_analyses(job, steps, queue); });
  // With every switch on, this flushes the calibration work, the distributional analysis flushes
  // the income moments, and poverty and the long file are left for the final run().
  if (ao(34) > 0.1) queue.alone(steps.deciles, job);
  if (ao(25) > 0.1) queue.queue([&] { queue.push(steps.income_moments(job)); });
  if (ao(55) > 0.1) queue.alone(steps.distribution, job);
  if (ao(56) > 0.5) queue.queue([&] { queue.push(steps.poverty(job)); });
  if (ao(41) > 0.5) queue.queue([&] { queue.push(steps.long_file(job)); });
  // The queue has no destructor that runs its work, so anything still queued here would be lost
  // without this call.
  queue.run();
}

void run_calibration_analyses(Job& job) { run_calibration_analyses(job, population_analysis_steps()); }

void run_calibration_analyses(Job& job, const PopulationAnalysisSteps& steps) {
  AnalysisQueue queue;
  // Going through queue() means that two valid years followed by a cohort count of 12 still get
  // their calibrations run before the stop is passed on.
  queue.queue([&] { queue_calibration_analyses(job, steps, queue); });
  queue.run();
}

void write_no_adults_marker(Job& job) {
  AnalysisRange marker{"sim_output", 1, 1, Array2<double>(1, 1)};
  marker.table(1, 1) = 0.0;
  write_analysis_workbook(job, "no_adults.xls", "no_adults.xls", {marker});
}
