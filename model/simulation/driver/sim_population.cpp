/*
 * Takes one job's population from its starting cross-section to a saved store in output prices.
 * The two-argument form does the work in a fixed order; the one-argument form hands it the job's
 * own routines. One SimulationWork value holds the state shared by the initialisation, the passes
 * and the closing steps, and is emptied before the elapsed time is printed. Its cross-section part
 * carries a status from the initialisation to the report of the year reached.
 */
#include "simulation/driver/sim_population.h"

#include "core/nint.h"
#include "simulation/driver/consumption_cuts.h"
#include "simulation/driver/dem_results.h"
#include "simulation/driver/evolving_cross_section_year.h"
#include "simulation/driver/inheritance_age_profile.h"
#include "simulation/driver/simulation_passes.h"
#include "simulation/driver/simulation_progress.h"
#include "simulation/simulation_work.h"
#include "simulation/driver/simulation_work_setup.h"

namespace {

// Histories, family histories, benefit-unit records, carers and labour status
// of the starting cross-section; returns the rows in use afterwards.
std::int32_t initialise_cross_section(Job& job, SimulationWork& work,
                                      const SimulationServices& services) {
  services.fill_missing_year_series(job);
  services.complete_person_histories(job);
  // The flags are set before the cross-sectional initialisation, which is given only
  // work.cross_section and so reaches them through the pointer held there.
  set_forward_projection_flags(job, work);
  // Passed by reference below, so the count returned is whatever the initialisation leaves in it.
  std::int32_t row_count = job.population.unit_count;
  const std::int32_t flag = work.period_by_period;
  services.cross_sectional_initialisation(job, work.cross_section, flag, row_count);
  services.update_bu_records_for_period(job, flag, work.records_complete_year);
  services.initialise_carers(job, flag, work.records_complete_year);
  services.initialise_labour_status(job, flag);
  return row_count;
}

void report_cross_section_year(SimulationProgress& progress, const CrossSectionStatus& status) {
  if (status.capture_flag == 1) progress.line(status.capture_message);
  progress.line(status.message);
}

// With progress messages off the stopwatch is left untouched: no lap is taken and the mark stays
// where it was.
void print_timing_line(Job& job) {
  if (job.settings.progress_messages_on != 1) return;
  RunStopwatch& stopwatch = job.run.stopwatch;
  lap_run_stopwatch(stopwatch);
  job.console().line("completed population generation in" +
                     format_elapsed_total(stopwatch.total_minutes));
  set_run_stopwatch_mark(stopwatch);
}

}  // namespace

void SIM_POPULATION(Job& job) { SIM_POPULATION(job, simulation_services_of_job()); }

void SIM_POPULATION(Job& job, const SimulationServices& services) {
  const JobOptions& o = job.options;
  SimulationWork work;
  check_simulation_preconditions(job);
  allocate_simulation_work(job, work);

  SimulationProgress progress(job);
  progress.initialisation_start();
  std::int32_t row_count = initialise_cross_section(job, work, services);
  if (o.EconomyOptions(51) > 0.5) work.inheritance_age_profile = inheritance_age_profile(job);
  if (o.AnalysisOptions(48) > 1.5) write_cohort_births_and_end(job);

  work.interpolation_method_setting = nint(o.SolverOptions(1));
  const std::int32_t restore_count = job.population.unit_count;
  work.inheritance_trial_flags.fill(1);
  progress.initialisation_complete();

  run_simulation_passes(job, work, services, progress, row_count, restore_count);
  report_consumption_cuts(job, count_consumption_cuts(job, work));
  work.consumption_steps.clear();

  // Array and pointer go together, so that the steps below, which still use work.cross_section,
  // find no pointer to an emptied array.
  work.forward_projection_flags.clear();
  work.cross_section.forward_projection_flags = nullptr;
  if (o.AnalysisOptions(61) > 0.5 && o.ModelOptions(19) > 0.5) write_yearly_births(job);

  // Fixing the year comes before the report because it writes the message printed there when the
  // store was not already full.
  fix_evolving_cross_section_year(job, work.cross_section.status);
  report_cross_section_year(progress, work.cross_section.status);
  services.uprate_to_output_prices(job, nint(o.ModelOptions(12)),
                                   nint(o.SimulationFrameOptions(8)));
  if (job.settings.save_output_flag == 1)
    services.save_population(job);
  else
    progress.line("completed simulation of population");

  if (job.population.data_labour_status.present()) job.population.data_labour_status.release();
  services.release_decision_rules(job, work);
  // Emptied only now, because releasing the decision rules still needs the work data.
  work = SimulationWork{};
  print_timing_line(job);
}
