/*
 * Settles the final year in one of two ways, chosen by the store_full flag on entry. If it is set,
 * the last full year is taken over and the message is left alone; otherwise the flag is set here
 * and the year is computed and reported.
 */
#include "simulation/driver/evolving_cross_section_year.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"

void fix_evolving_cross_section_year(Job& job, CrossSectionStatus& status) {
  JobSettings& js = job.settings;
  const JobOptions& o = job.options;
  if (status.store_full == 1) {
    if (status.last_full_year < js.evolving_cross_section_year)
      fatal_stop({"problem identifying year to which evolving cross-section projected",
                  kContactSupport});
    js.evolving_cross_section_year = status.last_full_year;
    return;
  }
  status.store_full = 1;
  const OptionRecord& sf = o.SimulationFrameOptions;
  js.evolving_cross_section_year =
      std::min(nint(sf(10) + o.ModelOptions(6)), nint(sf(3) + sf(4) - 1));
  char year[16];
  std::snprintf(year, sizeof year, "%4d", js.evolving_cross_section_year);
  status.message = std::string("evolving cross-section projected to ") + year;
}
