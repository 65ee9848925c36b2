#include "population/cross_section_person.h"

#include <gtest/gtest.h>

#include <cmath>

#include "events/labour_events_testing.h"
#include "testing/fatal_lines.h"

namespace {

// Three education categories; the transitions out of each parent category sum
// to 1 in both year columns.
struct EntrantFixture : LabourFixture {
  EntrantFixture() {
    o().EducationOptions(1) = 3;
    DerivedParameters& d = derived();
    d.EducationTransitionProbabilities.resize(3, 3, 2);
    d.EducationStateFactors.resize(3, 2);
    const double T[3][2] = {{0.5, 0.2}, {0.3, 0.3}, {0.2, 0.5}};
    const double D[3][2] = {{2.0, 1.0}, {1.0, 1.0}, {0.5, 4.0}};
    for (int parent = 1; parent <= 3; ++parent)
      for (int k = 1; k <= 3; ++k)
        for (int c = 1; c <= 2; ++c) d.EducationTransitionProbabilities(k, parent, c) = T[k - 1][c - 1];
    for (int k = 1; k <= 3; ++k)
      for (int c = 1; c <= 2; ++c) d.EducationStateFactors(k, c) = D[k - 1][c - 1];
    job().settings.ng1_first_column = 2000;
    job().settings.ng1_last_column = 2010;
  }
};

TEST(CrossSectionPerson, EducationCategoriesOfAnEntrantSumToOne) {
  EntrantFixture f;
  struct Case {
    int year;
    bool disabled;
    double first, second;  // cumulative after categories 1 and 2
  } cases[] = {
      {2000, false, 0.5, 0.8},
      {2010, false, 0.2, 0.5},
      {2005, false, 0.35, 0.65},
      // Transitions weighted by the companion table and renormalised:
      // 2000: 1.0, 0.3, 0.1 of 1.4; 2010: 0.2, 0.3, 2.0 of 2.5.
      {2000, true, 1.0 / 1.4, 1.3 / 1.4},
      {2010, true, 0.2 / 2.5, 0.5 / 2.5},
      {2005, true, 0.5 * (1.0 / 1.4) + 0.5 * (0.2 / 2.5), 0.5 * (1.3 / 1.4) + 0.5 * (0.5 / 2.5)},
  };
  for (const Case& c : cases) {
    const Vec1<double> cumulative = entrant_education_cumulative(f.job(), 2, c.year, c.disabled);
    EXPECT_NEAR(cumulative(1), c.first, 1e-12) << c.year << " " << c.disabled;
    EXPECT_NEAR(cumulative(2), c.second, 1e-12) << c.year << " " << c.disabled;
    EXPECT_NEAR(cumulative(3), 1.0, 1e-12) << c.year << " " << c.disabled;
  }
}

// A person of the data who reaches the first model age (20, born 1980) in
// column 5: only the money states, human capital and pension state change.
struct ExistingRowFixture : LabourFixture {
  ExistingRowFixture() {
    DerivedParameters& d = derived();
    d.first_series_year = 2000;
    const int N = job().settings.age_count;
    for (int k : {1, 2}) {
      d.EmployeeWageProfiles(k).resize(N, series_years());
      d.EmployeeWageProfiles(k).fill(k == 1 ? std::log(300.0) : 0.04);
    }
    d.MacroYearSeries(7).resize(series_years());
    d.MacroYearSeries(7).fill(1.5);
    draws().wage_shocks.resize(rows, N);
    draws().wage_shocks.fill(0.5);
    PopulationStore& p = pop();
    p.age(2, 5) = 20;
    p.w(2, 5) = 100;
    p.ret(2, 5) = 7;
    p.region(2, 5) = 3;
    p.ben_unit(2, 5) = 2;
    p.dppart.allocate(rows, years);
  }
};

TEST(CrossSectionPerson, ExistingRowGetsOnlyItsEntryStates) {
  ExistingRowFixture f;
  std::int32_t row_count = 3;
  CrossSectionWork work;
  f.o().PensionOptions(87) = 0.25;
  project_cross_section_person(f.job(), work, 0, 0, 5, row_count, 2);
  const PopulationStore& p = f.pop();
  EXPECT_EQ(row_count, 3);
  EXPECT_EQ(p.w(2, 5), 0.0);
  EXPECT_EQ(p.ret(2, 5), 0.0);
  EXPECT_NEAR(p.humcap(2, 5), 300.0 * std::exp(0.2 * 0.5) / 1.5, 1e-9);
  EXPECT_EQ(p.dppart(2, 5), 0.25);  // no scheme states drawn
  EXPECT_EQ(p.region(2, 5), 3.0);
  EXPECT_EQ(p.ben_unit(2, 5), 2.0);
  EXPECT_EQ(p.psnno(2), 2.0);
  EXPECT_EQ(p.humcap(1, 5), 0.0);
  EXPECT_EQ(work.status.store_full, 0);
}

TEST(CrossSectionPerson, StoreFullRecordNamesTheYearBeforeTheEntry) {
  CrossSectionStatus status;
  record_store_full(status, 2013);
  EXPECT_EQ(status.store_full, 1);
  EXPECT_EQ(status.last_full_year, 2013);
  EXPECT_EQ(status.message, "evolving cross-section projected to 2013");
}

TEST(CrossSectionPerson, NewAdultBeyondTheStoreStops) {
  EntrantFixture f;
  f.job().settings.population_size = 3;
  std::int32_t row_count = 3;
  CrossSectionWork work;
  EXPECT_EQ(fatal_lines([&] { project_cross_section_person(f.job(), work, 1, 0, 5, row_count); })
                .front(),
            "new adult asked for row 4");
}

}  // namespace
