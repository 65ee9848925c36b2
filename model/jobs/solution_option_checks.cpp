/*
 * Has the grid slice count checked only for jobs that have ages and that solve or read grids.
 */
#include "jobs/solution_option_checks.h"

#include "decisions/solution/solution_resources.h"
#include "jobs/job_kind.h"

namespace {

bool solves_or_reads_grids(const Job& job) {
  switch (choose_job_kind(job.options)) {
    case JobKind::kReferenceDataProjection:
    case JobKind::kTaxTest1:
    case JobKind::kTaxTest2:
    case JobKind::kFertilityCache:
      return false;
    // Kinds not listed above land here, so a newly added kind is checked whenever either condition
    // holds.
    default:
      return job.options.ModelOptions(28) > 0.1 || job.settings.uses_solved_decisions == 1;
  }
}

}  // namespace

void check_solution_options(const Job& job) {
  // A job without ages has nothing to solve or read.
  if (job.settings.age_count >= 1 && solves_or_reads_grids(job)) check_grid_slice_count(job);
}
