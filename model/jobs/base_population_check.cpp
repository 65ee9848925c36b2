#include "jobs/base_population_check.h"

#include <filesystem>
#include <string>

#include "core/fatal.h"
#include "core/path_names.h"
#include "core/text.h"
#include "jobs/job_kind.h"
#include "population/saved_population_catalogue.h"

namespace fs = std::filesystem;

namespace {

bool runs_population_analyses(JobKind kind) {
  return kind == JobKind::kReferenceDataProjection || kind == JobKind::kSimulateOnly ||
         kind == JobKind::kGeneralEquilibrium || kind == JobKind::kSolveAndOrSimulate;
}

void require_base_file(const Job& job, const fs::path& folder, const char* what,
                       const char* where) {
  std::error_code ec;
  if (fs::is_regular_file(folder / kReferenceBoundsFileName, ec)) return;
  fatal_stop({format("the base population of job \"%s\" for its %s is missing: the folder %s "
                     "holds no file %s",
                     trim_right(job.settings.job_name).c_str(), what, folder.string().c_str(),
                     kReferenceBoundsFileName),
              format("expected the saved population of the base there (%s)", where)});
}

}  // namespace

void check_base_population_present(const Job& job) {
  const OptionRecord& ao = job.options.AnalysisOptions;
  if (!runs_population_analyses(choose_job_kind(job.options))) return;
  if (ao(34) > 0.1 && ao(35) > 0.5) {
    if (ao(40) < 0.5) {
      require_base_file(job, job.settings.base_files_directory, "decile differences",
                        "AnalysisOptions element 40 below 0.5: the job's base-files folder");
    } else {
      const std::string name = trim_right(job.settings.base_simulation_name);
      // A name that is no folder name is refused where the base is read.
      if (is_plain_path_name(name))
        require_base_file(job, job.run.root_directory / "simulations" / name,
                          "decile differences",
                          "AnalysisOptions element 40 at 0.5 or more: the folder of the earlier "
                          "run base_simulation_name names, run before this job");
    }
  }
  if (ao(73) > 0.1 && ao(74) > 0.5)
    require_base_file(job, job.settings.base_files_directory, "high-level differences",
                      "the job's base-files folder");
}
