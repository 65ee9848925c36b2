/*
 * Prepares the work data of one simulation from the job's options, settings and population store.
 * The precondition check belongs first, because the later functions read the store. Allocation
 * fixes the switches and array sizes, and the projection flags are then derived from the ages
 * held. `cross_section` receives pointers to arrays inside `work`, so `work` must stay at its
 * address while they are in use.
 */
#include "simulation/driver/simulation_work_setup.h"

#include <algorithm>
#include <new>

#include "core/fatal.h"
#include "core/nint.h"

namespace {

// The switches are stored as doubles, and one of them at 1 lifts the sum over 0.5.
bool precomputed(const JobOptions& o) {
  const OptionRecord& sf = o.SimulationFrameOptions;
  return sf(61) + sf(62) + sf(63) + sf(64) + sf(65) > 0.5;
}

// Adds switch 66 to the five tested by `precomputed`, so with switches of 0 or 1 precomputed
// decisions imply a period-by-period run, but not the reverse.
bool period_by_period(const JobOptions& o) {
  const OptionRecord& sf = o.SimulationFrameOptions;
  return (o.EconomyOptions(66) > 0.5 && o.AnalysisOptions(48) < 0.5) ||
         sf(61) + sf(62) + sf(63) + sf(64) + sf(65) + sf(66) > 0.5;
}

}  // namespace

void check_simulation_preconditions(const Job& job) {
  if (!job.innovations.allocated)
    fatal_stop({"call to simulate population before innovations innitialised",
                "please contact TOVEK for assistance"});
  // The presence of `cons` stands for the whole population store.
  if (!job.population.cons.present())
    fatal_stop({"call to simulate population before simulation vectors innitialised",
                "please contact TOVEK for assistance"});
}

void allocate_simulation_work(Job& job, SimulationWork& work) {
  const JobOptions& o = job.options;
  const JobSettings& js = job.settings;
  const int rows = js.population_size;
  work.precomputed_decisions = precomputed(o) ? 1 : 0;
  work.period_by_period = period_by_period(o) ? 1 : 0;
  // The difference of two doubles is rounded, not truncated, so 1.9999 counts as 2.
  work.user_tax_count = nint(o.PolicyParameters(13) - o.PolicyParameters(12));
  work.records_complete_year = js.demographic_projection_start_year;
  try {
    work.inheritance_trial_flags.resize(rows);
    work.unit_contribution_rate.resize(rows);
    work.child_group_age_offsets.resize(js.child_group_count);
    work.grown_child_row.resize(rows);
    if (work.precomputed_decisions == 1) {
      for (Vec1<double>& a : work.reduced_form.precomputed_wage_results) a.resize(rows);
      work.reduced_form.consumption_ratio.resize(rows);
    }
    if (o.SimulationFrameOptions(4) > 0.5)
      work.consumption_steps.resize(rows, job.population.years_held);
    // The row x year marks are sized only when the run is not period by period; otherwise one mark
    // per row is held.
    if (job.population.cons_ind.present()) {
      work.pending_transfer_marks.resize(rows);
      if (work.period_by_period == 0)
        work.transfer_marks_by_period.resize(rows, job.population.years_held);
    }
  } catch (const std::bad_alloc&) {
    fatal_stop({"Allocation error in generating population 1"});
  }
  // This changes the job's own options, so the setting outlasts `work`.
  if (js.restore_minimum_wage == 1) job.options.EmploymentOptions(5) = 1;
  // Null means that no marks are held. The second pointer tests the array's size, so it follows
  // whatever was allocated above.
  work.cross_section.pending_transfer_marks =
      job.population.cons_ind.present() ? &work.pending_transfer_marks : nullptr;
  work.cross_section.transfer_marks_by_period =
      work.transfer_marks_by_period.size() > 0 ? &work.transfer_marks_by_period : nullptr;
}

void set_forward_projection_flags(const Job& job, SimulationWork& work) {
  const PopulationStore& p = job.population;
  try {
    work.forward_projection_flags.resize(job.settings.population_size, p.years_held);
  } catch (const std::bad_alloc&) {
    fatal_stop({"problem allocating forward projection flags", kContactSupport});
  }
  // The smallest of the three limits keeps the loop inside both the flags and the age array.
  const std::int32_t rows = std::min({p.unit_count, job.settings.population_size,
                                      static_cast<std::int32_t>(p.age.extent(1))});
  for (std::int32_t r = 1; r <= rows; ++r) {
    std::int32_t flag = 1;
    // Columns count from 1, so a reference period of 0 starts at the first. A row present in
    // columns 4 and 6 only, with reference period 3 and six years held, gets 0, 1, 0, 2 in columns
    // 3 to 6.
    for (int t = std::max(p.reference_period, 1); t <= p.years_held; ++t) {
      // Written as a negation so that a NaN age also counts as absent.
      if (!(p.age(r, t) > 0.5)) continue;
      work.forward_projection_flags(r, t) = flag;
      flag = 2;
    }
  }
  work.cross_section.forward_projection_flags = &work.forward_projection_flags;
}

// Only the contents are reset; the sizes set at allocation stay.
void clear_reduced_form_work(SimulationWork& work) {
  for (Vec1<double>& a : work.reduced_form.precomputed_wage_results) a.fill(0.0);
  work.reduced_form.consumption_ratio.fill(0.0);
  work.unit_contribution_rate.fill(0.0);
}
