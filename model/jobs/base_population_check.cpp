/*
 * Stops a job whose comparison with a base population cannot work, either because the base's file
 * is missing or because the base lies in the job's own folder. Both checks return at once for job
 * kinds without population analyses, then work out the base's folder from the AnalysisOptions
 * switches and the job's settings. The conditions on those switches stand twice, in base_folders
 * and in check_base_population_present, and have to be changed together.
 */
#include "jobs/base_population_check.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/path_names.h"
#include "core/text.h"
#include "jobs/job_kind.h"
#include "population/saved_population_catalogue.h"

namespace fs = std::filesystem;

namespace {

// Gate of both checks: a job kind not listed here passes them without a message.
bool runs_population_analyses(JobKind kind) {
  return kind == JobKind::kReferenceDataProjection || kind == JobKind::kSimulateOnly ||
         kind == JobKind::kGeneralEquilibrium || kind == JobKind::kSolveAndOrSimulate;
}

// Looks for the one file kReferenceBoundsFileName; the other files of a saved population are not
// looked at. Both `what` and `where` only word the message.
void require_base_file(const Job& job, const fs::path& folder, const char* what,
                       const char* where) {
  // With an error code the test returns false instead of throwing when the folder cannot be read,
  // so that case too ends in the message below.
  std::error_code ec;
  if (fs::is_regular_file(folder / kReferenceBoundsFileName, ec)) return;
  fatal_stop({format("the base population of job \"%s\" for its %s is missing: the folder %s "
                     "holds no file %s",
                     trim_right(job.settings.job_name).c_str(), what, folder.string().c_str(),
                     kReferenceBoundsFileName),
              format("expected the saved population of the base there (%s)", where)});
}

// Two folders are one when they name the same place, through links too.
bool same_folder(const fs::path& a, const fs::path& b) {
  // weakly_canonical follows links in the part of a path that exists and tidies the rest as text,
  // so a job folder not yet made can be compared as well. If either path fails to resolve, both
  // are compared as text alone: "simulations/./a" still equals "simulations/a", but a link no
  // longer equals its target.
  std::error_code ec_a, ec_b;
  const fs::path ca = fs::weakly_canonical(a, ec_a);
  const fs::path cb = fs::weakly_canonical(b, ec_b);
  if (ec_a || ec_b) return a.lexically_normal() == b.lexically_normal();
  return ca == cb;
}

// What the job does with the population in its own folder: 1 it saves its
// population there, 2 its analyses read their population from there (a job
// that only solves), 0 neither.
int own_folder_use(const Job& job) {
  const JobOptions& o = job.options;
  const JobKind kind = choose_job_kind(o);
  // Counts as saving whatever save_output_flag holds, so it has to be tested before the flag is.
  if (kind == JobKind::kReferenceDataProjection) return 1;
  // Each simulating job is settled here, so the 2 below is left to a job of kind
  // kSolveAndOrSimulate that does not simulate.
  if (job_simulates_population(o)) return job.settings.save_output_flag == 1 ? 1 : 0;
  return kind == JobKind::kSolveAndOrSimulate ? 2 : 0;
}

struct BaseFolder {
  fs::path folder;
  const char* what;   // the comparison
  std::string named;  // the settings that name the folder
};

// Gives none, one or two entries, the decile base first. With elements 34, 35, 73 and 74 at 1 and
// element 40 at 0, the base-files folder is listed twice, once for each comparison. A
// base_simulation_name that is no plain folder name adds no entry.
std::vector<BaseFolder> base_folders(const Job& job) {
  const OptionRecord& ao = job.options.AnalysisOptions;
  const JobSettings& s = job.settings;
  const std::string set = "base_files_set_name \"" + trim_right(s.base_files_set_name) + "\"";
  std::vector<BaseFolder> folders;
  // The switches are compared with thresholds, not tested for equality: 34 and 35 both at 1 ask
  // for the comparison, while 35 at exactly 0.5 does not.
  if (ao(34) > 0.1 && ao(35) > 0.5) {
    const std::string name = trim_right(s.base_simulation_name);
    if (ao(40) < 0.5)
      folders.push_back({s.base_files_directory, "decile differences",
                         set + " (AnalysisOptions element 40 below 0.5)"});
    else if (is_plain_path_name(name))
      folders.push_back({job.run.root_directory / "simulations" / name, "decile differences",
                         "base_simulation_name \"" + name +
                             "\" (AnalysisOptions element 40 at 0.5 or more)"});
  }
  if (ao(73) > 0.1 && ao(74) > 0.5)
    folders.push_back({s.base_files_directory, "high-level differences", set});
  return folders;
}

}  // namespace

// Takes the job's own use of its folder first, since a job that neither saves there nor reads from
// there cannot clash with a base, whatever the settings name.
void check_base_population_not_replaced(const Job& job) {
  if (!runs_population_analyses(choose_job_kind(job.options))) return;
  const int use = own_folder_use(job);
  if (use == 0) return;
  const std::string job_name = trim_right(job.settings.job_name);
  // A name that is no folder name is refused where the job's folder is made.
  if (!is_plain_path_name(job_name)) return;
  const fs::path own = job.run.root_directory / "simulations" / job_name;
  for (const BaseFolder& base : base_folders(job)) {
    if (!same_folder(own, base.folder)) continue;
    fatal_stop(
        {format(use == 1 ? "job \"%s\" would save its population into %s, where the base "
                           "population of its %s lies: the base would be replaced and compared "
                           "with itself"
                         : "job \"%s\" analyses the population saved in %s, where the base "
                           "population of its %s lies: it would be compared with itself",
                job_name.c_str(), own.string().c_str(), base.what),
         format("the base's folder is named by %s; expected the comparing job to have a "
                "job_name of its own (settings.csv), other than the base's",
                base.named.c_str())});
  }
}

// The two comparisons are tested one after the other, so a job that asks for both needs the file
// of each base.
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
