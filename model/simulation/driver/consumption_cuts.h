#pragma once
// The count of benefit units whose consumption the forward step lowered to
// what they had, per simulated year, and the consumption taken off: one line
// a year on the console (with the progress lines) and the same lines under
// one warning of the job's report, so that a run whose decisions overspend
// says how often and by how much.

#include <cstdint>
#include <string>
#include <vector>

#include "core/job.h"
#include "simulation/simulation_work.h"

inline constexpr int kConsumptionCutWarning = 210;

struct YearConsumptionCuts {
  int year = 0;
  std::int64_t units = 0;       // units stepped forward in the year
  std::int64_t lowered = 0;     // of which consumption was lowered
  std::int64_t to_nothing = 0;  // of which down to nothing
  double mean_share = 0.0;      // mean share of consumption taken off a lowered unit
  // Weekly consumption in the model's prices, summed over the units: what
  // the decisions of all units stepped gave, and what was taken off it (the
  // decided less the kept of the lowered units).
  double decided = 0.0;
  double taken_off = 0.0;
};

// From the forward step's records, in row order at every thread count; the
// years with forward steps only.
std::vector<YearConsumptionCuts> count_consumption_cuts(const Job& job, const SimulationWork& work);

std::string consumption_cut_line(const YearConsumptionCuts& cuts);

// Writes nothing when no unit's consumption was lowered. A later simulation
// of the same job (a trial of a search) replaces the warning's lines.
void report_consumption_cuts(Job& job, const std::vector<YearConsumptionCuts>& years);
