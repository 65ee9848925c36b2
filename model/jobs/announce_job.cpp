/*
 * Writes a job's opening console lines: a prompt first if the workbook was set up for another
 * model version, then the edition banner, task count and job name.
 */
#include "jobs/announce_job.h"

#include <cmath>

#include "core/text.h"

std::string format_version(double x) {
  const double whole = std::trunc(x);
  // Digits before the point plus three, so 12.5 gets width 5 and prints as 12.50 without padding.
  const int width = whole >= 100 ? 6 : whole >= 10 ? 5 : 4;
  return format("%*.2f", width, x);
}

const char* edition_text(double country_code) {
  // The code is a double, so cuts fall midway: 2.0 passes 1.5 and stops at 2.5.
  if (country_code < 1.5) return "TAMBO model for the UK powered by VORK ";
  if (country_code < 2.5) return "QUELT model for Australia powered by VORK ";
  if (country_code < 3.5) return "GARVEL for Ireland powered by VORK ";
  if (country_code < 4.5) return "BROVENTELA for Italy powered by VORK ";
  return "";
}

void announce_job(Job& job) {
  Console& console = job.console();
  const Run& run = job.run;
  const double workbook_version = job.options.ModelOptions(4);
  console.line("   ");
  // Just under 0.01, so versions a hundredth apart, such as 3.12 and 3.13, differ despite binary
  // rounding.
  if (std::fabs(run.model_version - workbook_version) > 0.0099) {
    console.line("job file set up for model version " + format_version(workbook_version));
    console.line("which differs from current model version " + format_version(run.model_version));
    console.prompt("press enter to continue or close window to exit");
  }
  const std::string banner = std::string(edition_text(job.options.PolicyParameters(8))) +
                             format_version(run.model_version) + " " +
                             trim_right(run.model_release_date);
  console.line(trim_right(banner));
  console.line(trim_right(run.task_count_text));
  console.line("  ");
  console.line("Running job " + trim_right(job.settings.job_name));
}
