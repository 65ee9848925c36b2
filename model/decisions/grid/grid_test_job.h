#pragma once
// A small job for the state-grid tests: ages 20 to 25 (all working ages), an
// estimated wage equation with its first individual wage effect, so the grid
// has wealth, wage and one wage-effect dimension unless a test adds more.

#include "core/job.h"
#include "testing/test_job.h"

struct GridTestJob : TestJob {
  explicit GridTestJob(int first_age = 20, int last_age = 25, int last_working_age = 25) {
    JobOptions& o = options();
    o.ModelOptions(6) = first_age;
    o.ModelOptions(7) = last_age;
    o.ModelOptions(5) = last_working_age;
    o.PolicyParameters(70) = 22;  // point counts ramp up to age 22: D70 = 3
    o.ExpectationOptions(1) = 1.05;
    o.ExpectationOptions(4) = 3;  // Gauss-Hermite nodes
    auto& SPO = o.StatePensionOptions;
    SPO(17) = 5, SPO(18) = 11, SPO(20) = 4;  // wealth points
    SPO(9) = 1000, SPO(11) = 1010;           // first-age wealth upper bound and its cap
    SPO(7) = 0.5, SPO(8) = 20;               // wage rates
    SPO(13) = 20, SPO(14) = 8;               // wage points
    SPO(15) = 3;                             // first wage-effect points
    auto& W = o.WageEquationParameters;
    W(1) = 1, W(4) = 1, W(13) = 1, W(14) = 0.02, W(16) = 1;
    W(17) = 0.09, W(18) = 0.01, W(20) = 0.04;
    JobSettings& s = job.settings;
    s.age_count = last_age - first_age + 1;
    s.earliest_schedule1_age = 66;
    s.last_age_before_schedule1 = 65;
    s.earliest_pension_age = 55;
    s.latest_pension_age = 75;
    s.wage_penalty_age = 0;
    s.child_group_count = 1;
    o.schedules.column11.resize(s.age_count);
    o.schedules.column11(2) = 0.09999999999999999;  // just below 0.1: written as 0.1
  }
};
