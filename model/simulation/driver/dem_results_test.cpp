#include "simulation/driver/dem_results.h"

#include <gtest/gtest.h>

#include <vector>

#include "simulation/driver/simulation_driver_testing.h"

namespace {

std::vector<double> values(const Vec1<double>& v) {
  return std::vector<double>(v.storage().begin(), v.storage().end());
}

TEST(DemResults, CohortBirthsAreMeansFromElevenMembersAndSumsUpToTen) {
  DriverTestJob t;
  JobOptions& o = t.job.options;
  o.SimulationFrameOptions(11) = 1990;
  o.AnalysisOptions(49) = 1996;
  PopulationStore& p = t.job.population;
  const int rows = 24;
  p.age.allocate(rows, DriverTestJob::kYears);
  p.unit_count = 23;
  t.job.settings.first_table_age = 0;
  Array3<double>& children = t.job.innovations.children_by_age;
  children.resize(rows, DriverTestJob::kAges, 1);
  for (int r = 1; r <= 10; ++r) {  // ten born in 1995, one birth each
    p.age(r, 2) = 20;
    children(r, 1, 1) = 1;
  }
  for (int r = 11; r <= 21; ++r) {  // eleven born in 1994, two births each
    p.age(r, 2) = 21;
    children(r, 1, 1) = 1;
    children(r, 3, 1) = 0.9;
  }
  p.age(22, 2) = 35;  // born 1980, outside the table
  children(22, 1, 1) = 1;
  children(23, 1, 1) = 1;  // never present
  children(24, 1, 1) = 1;  // present but beyond the rows in use
  p.age(24, 2) = 20;
  EXPECT_EQ(values(cohort_births(t.job)), (std::vector<double>{0, 0, 0, 0, 2, 10, 0}));

  o.AnalysisOptions(49) = 1989;  // the first year after the last: no rows
  EXPECT_EQ(cohort_births(t.job).size(), 0);
}

TEST(DemResults, YearlyBirthsCountReferenceAdultsUpToFiftyFiveInTheClippedYears) {
  DriverTestJob t;
  JobOptions& o = t.job.options;
  o.AnalysisOptions(62) = 2000;  // raised to the first held year, 2014
  o.AnalysisOptions(63) = 2030;  // lowered to the last simulated year, 2017
  t.job.settings.first_table_age = 2;  // history index = age - 17
  PopulationStore& p = t.job.population;
  Array3<double>& children = t.job.innovations.children_by_age;
  children.resize(DriverTestJob::kRows, 60, 2);
  p.ben_unit(2, 3) = 1;     // row 2 is row 1's partner in 2016
  children(1, 4, 1) = 1;    // row 1 at 21 (2016)
  children(2, 4, 1) = 1;    // the same newborn in the partner's record
  children(1, 5, 1) = 2;    // row 1 at 22 (2017)
  children(1, 5, 2) = 1;    // a child aged 1 is no birth
  p.age(3, 4) = 56;         // row 3 is 56 in 2017 and not counted
  children(3, 39, 1) = 1;
  children(3, 3, 1) = 0.5;  // row 3 at 20 (2016): the record's value is added
  EXPECT_EQ(values(yearly_births(t.job)), (std::vector<double>{0, 0, 1.5, 2}));
  EXPECT_EQ(o.AnalysisOptions(62), 2014);
  EXPECT_EQ(o.AnalysisOptions(63), 2017);
}

}  // namespace
