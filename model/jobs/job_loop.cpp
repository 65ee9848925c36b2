#include "jobs/job_loop.h"

#include <system_error>
#include <vector>

#include "core/fatal.h"
#include "core/file_replacement.h"
#include "core/job.h"
#include "core/text.h"
#include "jobs/job_records.h"
#include "jobs/load_job.h"
#include "jobs/run_job.h"
#include "jobs/warnings_report.h"

std::string job_file_name_for(int job_counter) {
  return "Job File" + std::to_string(job_counter);
}

namespace {

void start_run(Run& run) {
  run.mpi_rank = 0;
  run.mpi_task_count = 1;
  run.task_count_text = "Number of MPI tasks = " + std::to_string(run.mpi_task_count);
  run.model_version = kModelVersion;
  run.model_release_date = kModelReleaseDate;
  start_run_stopwatch(run.stopwatch);
  run.job_counter = 1;
}

void report_completion(Job& job) {
  Run& run = job.run;
  if (job.warnings.warning_count() > 0) report_option_warnings(job);
  lap_run_stopwatch(run.stopwatch);
  run.console.line("completed full model run of job " + trim_right(job.settings.job_name) +
                   " in" + format_elapsed_total(run.stopwatch.total_minutes));
  set_run_stopwatch_mark(run.stopwatch);
}

}  // namespace

int run_all_jobs(Run& run) {
  start_run(run);
  while (true) {
    run.job_file_name = job_file_name_for(run.job_counter);
    run.tax_input_count = 119;
    {
      Job job(run);
      load_job(job, run.job_file_name, kFirstLoad, true);
      if (run.job_counter >= 1000) break;
      run_job(job);
      release_job_records(job);
      run.background_release.wait();
      report_completion(job);
    }  // ModelOptions and the warning log go with the job
    run.job_counter += 1;
    if (run.job_counter >= 999) break;
  }
  run.console.beep();
  run.console.line("requested simulations complete");
  run.console.prompt("press enter to exit");
  return 0;
}

namespace {

int report_stop(Run& run, const FatalStop& stop) {
  for (const auto& line : stop.lines()) run.console.line(line);
  run.console.prompt(stop.prompt());
  return dynamic_cast<const ProgramEnd*>(&stop) ? 0 : 1;
}

// The lines of a file-system error that no reader turned into a message of
// its own: the path (or both paths of a copy or rename) and the reason.
std::vector<std::string> file_system_lines(const std::filesystem::filesystem_error& error) {
  std::string where = "a file operation failed on \"" + error.path1().string() + "\"";
  if (!error.path2().empty()) where += " and \"" + error.path2().string() + "\"";
  return {where, "the system reports: " + error.code().message()};
}

}  // namespace

int run_model(std::ostream& out, std::istream& in, const std::filesystem::path& root) {
  report_file_size_limit_as_write_failure();
  Run run(out, in, root);
  try {
    return run_all_jobs(run);
  } catch (const FatalStop& stop) {
    return report_stop(run, stop);
  } catch (const std::filesystem::filesystem_error& error) {
    return report_stop(run, FatalStop(file_system_lines(error)));
  }
}

int run_model(std::ostream& out, std::istream& in) {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::current_path(ec);
  if (ec) {
    Run run(out, in, {});
    return report_stop(run, FatalStop({"unable to read the current directory, the root directory of the run",
                                       "the system reports: " + ec.message()}));
  }
  return run_model(out, in, root);
}
