#pragma once
// A population store allocated as the job's store is (every optional array
// its option asks for), for the tests of the unit and couple routines: model
// ages 20 to 80, one cohort born 1960 (so age a falls in year 1960 + a),
// `years` year columns with the reference period in column `reference`, and
// `extra` money columns above the years held for the retirement path; the
// child groups and places size the child arrays.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/job.h"
#include "population/population_store.h"
#include "testing/fatal_lines.h"
#include "testing/test_job.h"

struct FamilyStoreFixture {
  TestJob t;
  int rows, years, reference, extra;

  using Switch = std::pair<OptionRecord JobOptions::*, int>;

  FamilyStoreFixture(int rows_, int years_, int reference_, int extra_,
                     const std::vector<Switch>& switches = {}, int child_groups = 1,
                     int child_places = 0)
      : rows(rows_), years(years_), reference(reference_), extra(extra_) {
    JobOptions& o = job().options;
    o.ModelOptions(5) = 65;
    o.ModelOptions(6) = 20;
    o.ModelOptions(7) = 80;
    o.SimulationFrameOptions(3) = 2020;
    o.SimulationFrameOptions(10) = 1960;
    o.SimulationFrameOptions(11) = 1960;
    o.SimulationFrameOptions(12) = 1;
    job().settings.age_count = 61;
    job().settings.child_group_count = child_groups;
    job().settings.child_place_count = child_places;
    for (auto [record, element] : switches) (o.*record)(element) = 1.0;
    PopulationStore& p = job().population;
    p.years_held = years;
    p.reference_period = reference;
    p.unit_count = rows;
    allocate_population_characteristics(job(), rows, years + extra);
    p.death_age.fill(999);
    p.emig_age.fill(999);
    p.donor.fill(-1);
    p.inherit_age.fill(999);
    p.prec.fill(999);
    p.bcohort.fill(1.0);
    for (int r = 1; r <= rows; ++r) p.psnno(r) = r;
  }
  // The child consumption records shaped for the child ages and places the
  // test's options give (the store sized them at allocation).
  void reshape_child_records() {
    PopulationStore& p = job().population;
    const int slots = static_cast<int>(job().options.DemographicOptions(6)) + 1;
    if (p.child_birth_periods.present())
      p.child_birth_periods.allocate(rows, slots, job().settings.child_place_count);
  }
  Job& job() { return t.job; }
  PopulationStore& pop() { return t.job.population; }
  JobOptions& options() { return t.job.options; }
};
