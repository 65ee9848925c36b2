#pragma once
// A job for the population store's tests: every option record allocated and
// zero, a frame of a few years, and setters for options and frame.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/job.h"
#include "population/population_store.h"
#include "testing/fatal_lines.h"

struct PopulationTestJob {
  std::ostringstream out;
  std::istringstream in;
  Run run{out, in, "."};
  Job job{run};

  PopulationTestJob() {
    for (const auto& entry : kOptionRecordColumns)
      job.options.*entry.record = OptionRecord(entry.name, entry.length);
    job.settings.child_group_count = 1;
    job.population.years_held = 4;
    job.population.reference_period = 2;
  }
  PopulationTestJob& set(OptionRecord JobOptions::*record, int element, double value) {
    (job.options.*record)(element) = value;
    return *this;
  }
  PopulationStore& store() { return job.population; }
};

// Every element of every present store array, for comparing whole stores.
inline std::vector<double> store_snapshot(const PopulationStore& s) {
  std::vector<double> all;
  for_each_store_array(s, [&](const char*, const auto& a) {
    all.push_back(a.present() ? 1.0 : 0.0);
    for (const auto& x : a.storage()) all.push_back(static_cast<double>(x));
  });
  return all;
}

// Fills every present array with distinct values, so that a misplaced element
// shows.
inline void fill_distinct(PopulationStore& s) {
  double next = 1;
  for_each_store_array(s, [&](const char*, auto& a) {
    for (auto& x : a.storage()) x = static_cast<typename std::decay_t<decltype(x)>>(next++);
  });
}
