#pragma once
// Small fixtures for the expectation tests: a job with the run-wide ages the
// expectations read, axes of given point counts, and a check that a call
// stops with given first lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fatal.h"
#include "decisions/expectations/expectation_inputs.h"
#include "numerics/grid_axis_record.h"
#include "testing/test_job.h"

// Flat family rates for the expectations of a whole job: singles partner at
// 0.1, couples part at 0.05 and end at 0.01, one adult expected, no children
// expected. The tables live here; `derived` points at them.
struct FlatFamilyRates {
  Array2<double> single_rate, couple_rate, end_rate, children, adults;

  void wire(ExpectationDerivedTables& derived, int age_count) {
    for (Array2<double>* table : {&single_rate, &couple_rate, &end_rate, &children, &adults})
      table->resize(age_count, 3);
    single_rate.fill(0.1);
    couple_rate.fill(0.05);
    end_rate.fill(0.01);
    adults.fill(1.0);
    derived.single_to_couple_rate_all = &single_rate;
    derived.couple_to_single_rate_all = &couple_rate;
    derived.couple_end_rate = &end_rate;
    derived.expected_children_single = derived.expected_children_couple = &children;
    derived.expected_adults = &adults;
  }
};

// Ages 20 to 80, last working age 60, pension take-up from 60 to 70, state
// pension at 66, one child group; every switch off.
struct ExpectationTestJob : TestJob {
  ExpectationTestJob() {
    JobOptions& o = options();
    o.ModelOptions(5) = 60;
    o.ModelOptions(6) = 20;
    o.ModelOptions(7) = 80;
    o.ExpectationOptions(4) = 3;
    o.ExpectationOptions(12) = 1;
    o.HealthOptions(7) = 50;
    o.EducationOptions(22) = 30;
    o.EducationOptions(104) = 16;
    o.EducationOptions(105) = 18;
    o.DemographicOptions(1) = 200;
    o.SimulationFrameOptions(10) = 1960;
    settings.child_group_count = 1;
    settings.earliest_pension_take_up_age = 60;
    settings.latest_pension_take_up_age = 70;
    settings.earliest_state_pension_age = 66;
    settings.wage_discontinuity_age = 45;
    settings.nodes_per_outcome_working = 9;
    settings.nodes_per_outcome_later = 3;
    o.schedules.column11.resize(61);
    for (Array2<double>* table : {&expected_children, &expected_adults}) table->resize(61, 3);
    expected_adults.fill(1.0);
    derived.expected_children_single = derived.expected_children_couple = &expected_children;
    derived.expected_adults = &expected_adults;
  }
  ExpectationSettings settings;
  ExpectationDerivedTables derived;
  // Period x cohort: one adult and no children expected.
  Array2<double> expected_children, expected_adults;
};

// Axes with the given point counts, values 0.. (discrete) or any bounds.
inline std::vector<GridAxisRecord> axes_with_points(const std::vector<int>& points,
                                                    const std::vector<double>& lower = {}) {
  std::vector<GridAxisRecord> axes;
  for (std::size_t d = 0; d < points.size(); ++d) {
    const double lo = d < lower.size() ? lower[d] : 0.0;
    axes.push_back(make_grid_axis(lo, lo + points[d] - 1, points[d]));
  }
  return axes;
}

// The first lines of the fatal stop that `call` raises; empty when none.
template <typename Call>
std::vector<std::string> fatal_lines(Call&& call) {
  try {
    call();
  } catch (const FatalStop& stop) {
    return stop.lines();
  }
  return {};
}
