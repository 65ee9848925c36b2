#include "population/cross_section_person.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// A child of row 1 (aged 28 in column 4) who leaves home in column 5 at the
// first model age 20: children are aged 0 to 19. Two health states, three
// education categories; row 3 is the last row of the store.
struct NewAdultFixture : EventFixture {
  NewAdultFixture() : EventFixture(16, 3, 12, 4, 30, 19) {
    JobOptions& o = job().options;
    o.EducationOptions(1) = 3;
    o.SimulationFrameOptions(10) = 1991;  // the youngest cohort enters in 2011
    JobSettings& s = job().settings;
    s.population_size = 3;
    s.region_count = 1;
    s.fresh_population_flag = 0;
    s.demographic_projection_start_year = 2010;
    s.ng1_first_column = 2000;
    s.ng1_last_column = 2020;
    DerivedParameters& d = derived();
    d.first_series_year = 1990;
    const int N = s.age_count, Y = 41;
    d.EducationTransitionProbabilities.resize(3, 3, 2);
    d.EducationStateFactors.resize(3, 2);
    d.EducationStateFactors.fill(1.0);
    for (int parent = 1; parent <= 3; ++parent)
      for (int c = 1; c <= 2; ++c) {
        d.EducationTransitionProbabilities(1, parent, c) = 0.2;
        d.EducationTransitionProbabilities(2, parent, c) = 0.5;
        d.EducationTransitionProbabilities(3, parent, c) = 0.3;
      }
    two_health_states_staying_in_the_first();
    for (int i = 1; i <= N; ++i) {
      d.HealthTransitionFirstTable(i, 1, 1, 3) = 0.25;
      d.HealthTransitionFirstTable(i, 2, 1, 3) = 0.75;
    }
    for (int m = 1; m <= 14; ++m) d.PartnershipRateTables(m).fill(0.0);
    d.AgeYearDemographicProfiles(1).fill(0.0);
    for (int k : {1, 2}) {
      d.EmployeeWageProfiles(k).resize(N, Y);
      d.EmployeeWageProfiles(k).fill(k == 1 ? std::log(200.0) : 0.0);
    }
    d.MacroYearSeries(7).resize(Y);
    d.MacroYearSeries(7).fill(1.0);
    d.LabourMarketRateProfiles.FinancialUnemploymentRatesA.resize(N, Y);
    d.LabourMarketRateProfiles.FinancialUnemploymentRatesA.fill(0.1);
    Innovations& in = job().innovations;
    in.labour_status_draws.resize(rows, N);
    in.labour_status_draws.fill(0.6);
    in.wage_shocks.resize(rows, N);
    in.pension_rate_category_draws.resize(rows, N);
    in.carer_status_by_age.resize(rows, N);
    PopulationStore& p = job().population;
    for (StoreVec* v : {&p.donor, &p.yrenter}) v->allocate(rows);
    for (StoreArray2* a : {&p.wage_offer, &p.wage_offer2, &p.hlthstate, &p.student})
      a->allocate(rows, years);
    p.psnno(3) = 0;
    p.age(1, 4) = 28;
    p.region(1, 4) = 1;
    for (int i = 1; i <= 11; ++i) in.health_state_by_age(1, i) = 1;
  }
};

TEST(CrossSectionPerson, NewAdultTakesTheLastRowWithItsEntryStates) {
  NewAdultFixture f;
  CrossSectionWork work;
  Array2<std::int32_t> flags(3, 12);
  Vec1<std::int32_t> marks(3);
  work.forward_projection_flags = &flags;
  work.pending_transfer_marks = &marks;
  std::int32_t row_count = 2;
  project_cross_section_person(f.job(), work, 1, 0, 5, row_count);
  const PopulationStore& p = f.job().population;
  const Innovations& in = f.job().innovations;
  EXPECT_EQ(row_count, 3);
  EXPECT_EQ(p.psnno(3), 3.0);  // one above the largest number held
  EXPECT_EQ(p.donor(3), 1.0);
  EXPECT_EQ(p.immig_age(3), -1.0);
  EXPECT_EQ(p.yrenter(3), 2011.0);
  EXPECT_EQ(marks(1), 3);
  EXPECT_EQ(p.region(3, 5), 1.0);
  // Education: 0.6 lies in category 2 (0.2 .. 0.7), the draw becomes 0.8; no
  // unemployment below it: an offer.
  EXPECT_EQ(p.wage_offer(3, 5), 1.0);
  EXPECT_EQ(p.wage_offer2(3, 5), 1.0);
  // Health: the draw 0.5 lies in state 2 (0.25 .. 1), rescaled to 1/3.
  EXPECT_EQ(in.health_state_by_age(3, 1), 2.0);
  EXPECT_EQ(p.hlthstate(3, 5), 2.0);
  EXPECT_NEAR(in.health_draws(3, 1), 1.0 / 3.0, 1e-12);
  EXPECT_EQ(p.ben_unit(3, 5), 3.0);  // single at the first model age
  EXPECT_NEAR(p.humcap(3, 5), 200.0, 1e-9);
  EXPECT_EQ(flags(3, 5), 1);
  EXPECT_EQ(work.status.store_full, 1);
  EXPECT_EQ(work.status.last_full_year, 2010);
  EXPECT_EQ(work.status.message, "evolving cross-section projected to 2010");
}

// The number comes from the kept largest number when there is one (which then
// follows the new number), else from a scan of the store.
TEST(CrossSectionPerson, NewAdultNumberedOnFromTheLargestNumber) {
  for (const double kept : {0.0, 40.0}) {
    NewAdultFixture f;
    f.job().population.psnno(2) = 17;
    CrossSectionWork work;
    work.largest_person_number = kept;
    std::int32_t row_count = 2;
    project_cross_section_person(f.job(), work, 1, 0, 5, row_count);
    EXPECT_EQ(f.job().population.psnno(3), kept > 0 ? 41.0 : 18.0) << kept;
    EXPECT_EQ(work.largest_person_number, kept > 0 ? 41.0 : 0.0) << kept;
  }
}

// In a single sweep the family steps of every period run first: a child
// leaving for period 5 leaves its mark in column 4, where the parent's step
// hands it over, and not on the row, where a later child would overwrite it.
TEST(CrossSectionPerson, MarksOfASingleSweepWaitInTheirColumns) {
  NewAdultFixture f;
  f.job().population.psnno(3) = 0;
  CrossSectionWork work;
  Vec1<std::int32_t> marks(3);
  Array2<std::int32_t> by_period(3, 12);
  work.pending_transfer_marks = &marks;
  work.transfer_marks_by_period = &by_period;
  std::int32_t row_count = 2;
  project_cross_section_person(f.job(), work, 1, 0, 5, row_count);
  EXPECT_EQ(by_period(1, 4), 3);
  EXPECT_EQ(marks(1), 0);
  EXPECT_EQ(std::count(by_period.storage().begin(), by_period.storage().end(), 0), 3 * 12 - 1);
}

}  // namespace
