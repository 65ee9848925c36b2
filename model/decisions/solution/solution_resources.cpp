/*
 * Projects the memory, disk space and time of a solution from the points per age, and decides
 * whether the job goes ahead with its slicing. The projection adds up point counts slice by slice;
 * the check compares its memory figure with what the system reports. A raised slice count is
 * written only to the job's options, so the caller must split again before the next pass, and
 * pass_state tells that pass that a raise came before it.
 */
#include "decisions/solution/solution_resources.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/run_stopwatch.h"
#include "core/text.h"
#include "population/saved_population_read_ahead.h"

namespace {

constexpr double kBytesPerGigabyte = 1073741824.0;  // 2^30
constexpr double kGigabytesPerReal = 8.0 / kBytesPerGigabyte;  // 2^-27

// Whole gigabytes, rounded up from 0.0001 above a whole number.
std::string whole_gigabytes(double gigabytes) {
  // The cast truncates, so 10.2 becomes 11.1999 and then 11, while 10 stays 10.
  const long long m = static_cast<long long>(gigabytes + 0.9999);
  if (m < 1000) return std::to_string(m);
  // The width of 5 puts a blank before a four-digit number.
  return format("%5lld", m);
}

}  // namespace

double kept_population_gigabytes(const Job& job) {
  if (!job.saved_population_read_ahead) return 0.0;
  double bytes = 0.0;
  // Each array counts with the size of its own element type. sizeof does not evaluate its operand,
  // so the data pointer of an empty array is not read.
  for_each_store_array(job.saved_population_read_ahead->store, [&](const char*, const auto& array) {
    bytes += static_cast<double>(array.size()) * static_cast<double>(sizeof(*array.data()));
  });
  return bytes / kBytesPerGigabyte;
}

SliceSplit slice_split(const Job& job) {
  const double slices = job.options.GridOptions(6);
  SliceSplit split;
  split.slice_count = nint(slices);
  // The division uses the unrounded option while the count is rounded: 4 ages at 2.6 give 3 slices
  // of trunc(1.54) = 1 age, and the last slice takes ages 3 and 4. Zero, negative and NaN values
  // give 0 ages.
  split.ages_per_slice = slices > 0.0 ? static_cast<int>(job.settings.age_count / slices) : 0;
  return split;
}

std::int64_t slice_solution_reals(const SolutionLayout& l, const SlicePointCounts& c) {
  // The 2 is value and consumption, which every point has; the quasi-hyperbolic switch brings two
  // vectors more.
  const int per_point = 2 + (l.risky_choice ? 1 : 0) + (l.isa_saving ? 1 : 0) + (l.quasi_hyperbolic ? 2 : 0);
  return c(1) * per_point + 2 * c(2) + c(3) + c(4) + c(5);
}

ResourceProjection project_solution_resources(const Job& job, const SliceSplit& split) {
  const SolutionLayout layout = solution_layout(job);
  const int age_count = job.settings.age_count;
  // The saved population read at the load is held while the solve runs.
  const double program_gb = (job.settings.CommsFlags[0] == 1 ? 5.0 : 2.0) + kept_population_gigabytes(job);
  ResourceProjection p;
  for (int slice = split.slice_count; slice >= 1; --slice) {
    const int first = split.first_age(slice);
    const int last = split.last_age(slice, age_count);
    double gigabytes = 0.0;
    // With 0 ages per slice, every slice but the oldest runs from 1 to 0. It adds no disk space
    // but still needs the program's fixed memory.
    if (first <= last) {
      const SlicePointCounts counts =
          slice_point_counts(layout, job.state_grid.points_per_age, first, last);
      gigabytes = static_cast<double>(slice_solution_reals(layout, counts)) * kGigabytesPerReal;
    }
    p.memory_gb = std::max(p.memory_gb, gigabytes + program_gb + 6.0);
    p.disk_gb += gigabytes;
  }
  p.minutes_per_core = 80.0 * p.disk_gb * 24.0 / 18.93 * 2268.0 / 804.0;
  return p;
}

std::vector<std::string> projection_report_lines(const ResourceProjection& p) {
  const double t = p.minutes_per_core;
  // The full simulation is put at 40 minutes more than the solution, in whichever unit is chosen
  // below.
  double value = t, full = t + 40.0;
  const char* unit = " minutes per core (vCPU)";
  // The larger limit has to be tested first, or long times would stop at hours. Both limits are
  // strict, so exactly 3600 is still shown as 60 hours.
  if (t > 3600.0) {
    value = t / 1440.0;
    full = (t + 40.0) / 1440.0;
    unit = " days per core (vCPU)";
  } else if (t > 999.0) {
    value = t / 60.0;
    full = t / 60.0 + 2.0 / 3.0;
    unit = " hours per core (vCPU)";
  }
  return {"Projected time to evaluate utility solutions = " + format_timing_number(value) + unit,
          "Projected time for full simulation = " + format_timing_number(full) + unit,
          "Projected memory required for simulation is " + whole_gigabytes(p.memory_gb) + " GB",
          "Projected disk space required for simulation is " + whole_gigabytes(p.disk_gb) + " GB"};
}

void check_solution_resources(Job& job, const SolutionServices& services, int& ages_per_slice,
                              int& slice_count, int& pass_state) {
  const SliceSplit split{slice_count, ages_per_slice};
  const ResourceProjection projection = project_solution_resources(job, split);
  const double projections_only = job.options.ModelOptions(41);
  Console& console = job.console();
  if (projections_only > 0.5) {
    for (const std::string& line : projection_report_lines(projection)) console.line(line);
    // Ends the run by throwing ProgramEnd, so nothing is solved after a report.
    end_program({}, "press enter to exit");
  }
  // Exactly 0.5 and NaN arrive here: they get neither the report nor the memory check.
  if (!(projections_only < 0.5)) {
    pass_state = kResourceCheckDone;
    return;
  }
  // An unset reader is treated like one that returns no figures.
  const std::optional<SystemMemory> memory =
      services.system_memory ? services.system_memory() : std::nullopt;
  if (!memory) {
    console.line("the system's memory figures could not be read: memory check skipped");
    pass_state = kResourceCheckDone;
    return;
  }
  const double physical_gb = memory->physical_bytes / kBytesPerGigabyte;
  const double commit_gb = memory->commit_limit_bytes / kBytesPerGigabyte;
  const double need = projection.memory_gb;
  // Both margins must hold: with 64 GB of each, the limits are 60.8 GB of commit and 57.6 GB of
  // physical memory, so a need of 58 GB fails.
  if (need <= 0.95 * commit_gb && need <= 0.9 * physical_gb) {
    if (pass_state == kResourceCheckRaised) {
      console.line("SUCCESS: model has increased number of grid slices to permit");
      console.line("evaluation on available computing memory (BE7)");
      job.warnings.append_warning(195);
    }
    pass_state = kResourceCheckDone;
    return;
  }
  console.line("WARNING: the model as set up is likely to exceed available system");
  console.line("memory, which will cause the model to crash");
  const int age_count = job.settings.age_count;
  // One age per slice cannot be split further, so the user is asked and the run then goes on.
  if (slice_count >= age_count) {
    console.line("consider altering terms of requested simulation");
    console.prompt("otherwise press enter to continue");
    pass_state = kResourceCheckDone;
    return;
  }
  console.line("model will now check if it can fix the problem");
  // Once the caller has split again, slice_count equals age_count, so a pass that still falls
  // short ends in the branch above instead of raising again.
  job.options.GridOptions(6) = static_cast<double>(age_count);
  pass_state = kResourceCheckRaised;
}

void check_grid_slice_count(const Job& job) {
  const double slices = job.options.GridOptions(6);
  const int age_count = job.settings.age_count;
  // Stated as what is accepted, so that NaN, which fails every comparison, falls through to the
  // stop. The last test refuses 4.4 slices of 4 ages, which round to 4 but leave trunc(0.91) = 0
  // ages each.
  if (slices >= 1.0 && nint(slices) <= age_count && static_cast<int>(age_count / slices) >= 1) return;
  fatal_stop({format("the number of grid slices (GridOptions element 6) is %g:", slices),
              format("it must be at least 1 and at most the number of ages, %d", age_count)});
}
