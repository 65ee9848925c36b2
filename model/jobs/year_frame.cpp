#include "jobs/year_frame.h"

#include "jobs/year_frame_steps.h"

void set_year_frame_and_lower_bound_of_resources(Job& job) {
  read_year_frame(job);
  derive_lower_bound_of_resources(job);
}

void set_pension_axes(Job& job) {
  derive_pension_axes(job, job.settings.pp_dimension_suppressed,
                      job.settings.employment_option_mode);
}
