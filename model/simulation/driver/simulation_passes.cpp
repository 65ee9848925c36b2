/*
 * Drives the sweeps of a simulation: directions outermost, then trials, then comparison indices,
 * and inside these the forward iterations, for one period at a time or for the whole window.
 * Forward work is repeated while positive forward projection flags remain, and an iteration that
 * leaves some but alters none stops the run. A trial is repeated while the trial counter ends
 * above zero. The sweeps share one work object and one running row count, which the end of a
 * period copies into the population's unit count.
 */
#include "simulation/driver/simulation_passes.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "simulation/driver/simulation_age_loop.h"
#include "simulation/driver/simulation_work_setup.h"

namespace {

// Holds references, so it must not outlive the call that builds it. Rows added through row_count
// reach the caller's variable, while restore_count is a plain copy.
struct Passes {
  Job& job;
  SimulationWork& work;
  const SimulationServices& services;
  SimulationProgress& progress;
  std::int32_t& row_count;
  std::int32_t restore_count;
};

// Positive flags of rows 1..unit_count in columns first..last.
std::int64_t flags_left(const Job& job, const SimulationWork& work, int first, int last) {
  const Array2<std::int32_t>& flags = work.forward_projection_flags;
  // The smaller of the two keeps the reads inside the flag array when the unit count exceeds its
  // rows.
  const std::int32_t rows = std::min<std::int32_t>(job.population.unit_count,
                                                   static_cast<std::int32_t>(flags.extent(1)));
  std::int64_t n = 0;
  for (int t = first; t <= last; ++t)
    for (std::int32_t r = 1; r <= rows; ++r)
      if (flags(r, t) > 0) ++n;
  return n;
}

// The flags are copied and compared in runs of this many, in parallel.
constexpr std::int64_t kFlagRun = 1 << 16;

template <typename Body>
void for_flag_runs(std::int64_t n, Body&& body) {
  // Rounds the number of runs up and cuts the last one short: 100000 flags give the runs 0..65536
  // and 65536..100000, ends exclusive. No flags give no run.
  parallel_for(0, (n + kFlagRun - 1) / kFlagRun, Schedule::kStatic,
               [&](int, std::int64_t k) { body(k * kFlagRun, std::min(n, (k + 1) * kFlagRun)); });
}

// The flags before an iteration.
void keep_flags(const SimulationWork& work, std::vector<std::int32_t>& before) {
  const auto& flags = work.forward_projection_flags.storage();
  // Sized before the parallel copy, because the runs write straight into their own parts of the
  // vector.
  before.resize(flags.size());
  for_flag_runs(static_cast<std::int64_t>(flags.size()), [&](std::int64_t a, std::int64_t b) {
    std::copy(flags.begin() + a, flags.begin() + b, before.begin() + a);
  });
}

bool flags_unchanged(const SimulationWork& work, const std::vector<std::int32_t>& before) {
  const auto& flags = work.forward_projection_flags.storage();
  // A different size counts as a change, and it would also let the comparison below read past the
  // shorter array.
  if (flags.size() != before.size()) return false;
  std::atomic<bool> changed{false};
  for_flag_runs(static_cast<std::int64_t>(flags.size()), [&](std::int64_t a, std::int64_t b) {
    if (!std::equal(flags.begin() + a, flags.begin() + b, before.begin() + a))
      changed.store(true, std::memory_order_relaxed);
  });
  return !changed.load();
}

// An iteration that moved no flag would be repeated for ever: the flags are
// what admits a unit to its forward step.
void check_iteration_moved_flags(const Job& job, const SimulationWork& work,
                                 const std::vector<std::int32_t>& before, int iteration,
                                 std::int64_t left, int first, int last) {
  // Compares the whole array, not just columns first..last, so a moved flag of another period also
  // counts as progress.
  if (!flags_unchanged(work, before)) return;
  const Array2<std::int32_t>& flags = work.forward_projection_flags;
  std::string first_left;
  // Goes column by column, so the message names the earliest period with a flag left and the
  // lowest row in it.
  for (int t = first; t <= last && first_left.empty(); ++t)
    for (std::int32_t r = 1; r <= job.population.unit_count && r <= flags.extent(1); ++r)
      if (flags(r, t) > 0) {
        first_left = "row " + std::to_string(r) + ", year column " + std::to_string(t);
        break;
      }
  fatal_stop({"forward projection iteration " + std::to_string(iteration) +
                  " changed no forward projection flag",
              std::to_string(left) + " benefit units still require forward projections, the first " +
                  first_left,
              kContactSupport});
}

// The family steps of period c before its unit steps.
void start_period(Passes& s, int c) {
  Job& job = s.job;
  const PopulationStore& p = job.population;
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  // Turns a column into a calendar year: with reference column 2 standing for 2015, column 4 is
  // 2017.
  s.progress.period_start(c + nint(sf(3)) - p.reference_period);
  // The last column has no next one to receive the families, so it gets no family steps.
  if (c >= p.years_held) return;
  // The column of records_complete_year by the same shift: 2016 gives 3 when column 2 is 2015.
  // From there on the full set of steps runs; earlier columns get births and spouse records if
  // element 42 is below 0.5, else nothing.
  const int x = p.reference_period + s.work.records_complete_year - nint(sf(3));
  if (!(c >= x || sf(42) < 0.5)) return;
  s.services.births_and_couples(job, s.work.cross_section, c, s.row_count);
  s.services.preallocate_spouse_records(job, c);
  if (c < x) return;
  // Comes after the births, which may have raised the row count, and works on the next column, as
  // the child records do; carer and labour status stay on column c.
  s.services.household_composition(job, c + 1, s.row_count);
  if (p.nkd_all.present()) s.services.reset_child_records(job, c + 1, s.work.records_complete_year);
  if (p.carer.present()) s.services.carer_status(job, c);
  s.services.labour_status(job, c);
}

// Deaths, migration and the evolving cross-section once period c is projected.
void finish_period(Passes& s, int c) {
  Job& job = s.job;
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  Array2<std::int32_t>* flags = &s.work.forward_projection_flags;
  if (c < p.years_held) {
    s.services.deaths(job, c, flags);
    const int year = c + nint(o.SimulationFrameOptions(3)) - p.reference_period;
    // The year tested is that of column c although the rows go into c + 1. With 1996 and first age
    // 20 the limit is 2016, so 2015 still admits migration and 2016 does not.
    if (o.EconomyOptions(66) > 0.5 &&
        year < nint(o.SimulationFrameOptions(10) + o.ModelOptions(6))) {
      s.services.international_migration(job, c + 1, flags);
      s.services.immigration(job, s.work.cross_section, c + 1, s.row_count);
    }
  }
  // Rows added through the running count join the unit count here, so the block split covers them
  // from the next period on.
  p.unit_count = s.row_count;
  s.progress.period_end();
}

void run_period_by_period(Passes& s, PassState& pass) {
  const PopulationStore& p = s.job.population;
  pass.period_by_period_sweep = true;
  std::vector<std::int32_t> before;  // the flags before an iteration, kept for every period
  for (int c = p.reference_period; c <= p.years_held; ++c) {
    pass.first_period = pass.last_period = c;
    pass.first_sweep = c == p.reference_period;
    start_period(s, c);
    // Kept outside the iteration loop: reduced form decisions are made in iteration 1 alone, so a
    // later iteration would not fill them again.
    if (s.work.precomputed_decisions == 1) clear_reduced_form_work(s.work);
    for (int j = 1;; ++j) {
      pass.iteration = j;
      keep_flags(s.work, before);
      run_age_loop(s.job, s.work, s.services, s.progress, pass);
      // Counts column c alone; flags left in later columns do not hold this period open.
      const std::int64_t left = flags_left(s.job, s.work, c, c);
      if (left == 0) {
        finish_period(s, c);
        break;
      }
      s.progress.further_period_iteration();
      check_iteration_moved_flags(s.job, s.work, before, j, left, c, c);
    }
  }
}

void run_single_sweep(Passes& s, PassState& pass) {
  const PopulationStore& p = s.job.population;
  // Element 5 is the number of years back: reference period 2 with one year back starts the window
  // at column 1.
  pass.first_period = p.reference_period - nint(s.job.options.SimulationFrameOptions(5));
  pass.last_period = p.years_held;
  pass.first_sweep = true;
  pass.period_by_period_sweep = false;
  if (s.work.precomputed_decisions == 1) clear_reduced_form_work(s.work);
  if (pass.direction < 0) {
    pass.iteration = 1;
    // A backward sweep runs once here; its repeats come from the trial loop.
    run_age_loop(s.job, s.work, s.services, s.progress, pass);
    return;
  }
  std::vector<std::int32_t> before;
  std::int64_t left = 0;
  for (int j = 1;; ++j) {
    pass.iteration = j;
    // Reports what the previous iteration left, and 0 before the first.
    s.progress.forward_iteration(j, static_cast<int>(left));
    keep_flags(s.work, before);
    run_age_loop(s.job, s.work, s.services, s.progress, pass);
    left = flags_left(s.job, s.work, 1, p.years_held);
    if (left == 0) {
      // Without period ends in this mode, deaths wait until the whole window is projected. They
      // run in period order and leave out the last column, as in the period-by-period pass.
      for (int k = 1; k <= p.years_held - 1; ++k)
        s.services.deaths(s.job, k, &s.work.forward_projection_flags);
      return;
    }
    check_iteration_moved_flags(s.job, s.work, before, j, left, 1, p.years_held);
  }
}

void start_trial(Passes& s, const PassState& pass, int previous_count) {
  if (pass.direction > 0) {
    if (pass.backward_pass_ran) {
      s.services.update_period_income_components(s.job);
      if (s.job.options.ModelOptions(18) > 0.5) s.services.harmonise_couple_attributes(s.job);
    }
    s.progress.forward_pass_start();
  } else {
    s.progress.backward_trial(pass.trial, previous_count, s.job.options.EconomyOptions(53));
  }
}

void run_trial(Passes& s, PassState& pass, int previous_count) {
  const JobOptions& o = s.job.options;
  start_trial(s, pass, previous_count);
  const bool comparisons = o.ModelOptions(40) > 0.1;
  const int C = comparisons ? s.job.settings.comparison_job_count : 0;
  // Reset once per trial and not per comparison index, so one index with a positive count is
  // enough for another trial.
  pass.trial_counter = 0;
  for (int i = 0; i <= C; ++i) {
    // With two comparison jobs the indices run 2, 1, 0 backward and 0, 1, 2 forward, so the two
    // passes meet at index 0.
    pass.comparison_index = pass.direction > 0 ? i : C - i;
    if (comparisons && comparison_rebuilds_grid(s.job, pass.comparison_index)) {
      s.services.rebuild_state_grid(s.job);
      // Set after the rebuild, so it overrides any count the rebuild left and drops rows added for
      // the previous index.
      s.job.population.unit_count = s.restore_count;
    }
    if (pass.direction > 0 && s.work.period_by_period == 1)
      run_period_by_period(s, pass);
    else
      run_single_sweep(s, pass);
  }
}

}  // namespace

bool comparison_rebuilds_grid(const Job& job, int k) {
  // Index 0 has no comparison job setting, so it must return before the range check.
  if (k == 0) return true;
  if (k < 1 || k > 4)
    internal_error("the simulation asked for the settings of comparison job " + std::to_string(k) +
                   "; the job settings hold four");
  return job.settings.comparison_job_setting(k, 2) > 0.5;
}

void run_simulation_passes(Job& job, SimulationWork& work, const SimulationServices& services,
                           SimulationProgress& progress, std::int32_t& row_count,
                           std::int32_t restore_count) {
  Passes s{job, work, services, progress, row_count, restore_count};
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  // Steps of 2 visit -1 and then 1. If elements 5 and 4 are both 0 the loop would go from 1 to -1,
  // and no pass runs.
  const int first_direction = sf(5) > 0.5 ? -1 : 1;
  const int last_direction = sf(4) > 0.5 ? 1 : -1;
  bool backward_pass_ran = false;
  for (int w = first_direction; w <= last_direction; w += 2) {
    int previous_count = 0;
    for (int t = 1;; ++t) {
      // A fresh state per trial puts the iteration, window and counter back to their defaults; the
      // previous count and the backward flag are what carries over.
      PassState pass;
      pass.direction = w;
      pass.trial = t;
      pass.backward_pass_ran = backward_pass_ran;
      run_trial(s, pass, previous_count);
      previous_count = pass.trial_counter;
      if (previous_count <= 0) break;
    }
    // Set after the last backward trial, so every backward trial still sees false.
    if (w < 0) backward_pass_ran = true;
  }
}
