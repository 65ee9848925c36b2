#pragma once
// A small frame for the event routines: model ages 20 to `last_age`, table ages from
// `first_table_age` (offset 20 - first_table_age), cohorts born 1980 to 1984,
// demographic tables over 1990 to 2030, children aged 0 to S, and a population
// store and innovation set of `rows` rows over `years` columns with the
// reference year 2010 in column `reference_period`.

#include "parameters/parameters_testing.h"

struct EventFixture : DerivationFixture {
  int rows, years, reference_period;

  explicit EventFixture(int first_table_age = 16, int rows_ = 3, int years_ = 12,
                        int reference_period_ = 4, int last_age = 30, int S = 3)
      : DerivationFixture(first_table_age, last_age, 1990, 2030),
        rows(rows_),
        years(years_),
        reference_period(reference_period_) {
    job().options.SimulationFrameOptions(3) = 2010;
    job().options.ModelOptions(7) = last_age;
    job().options.DemographicOptions(6) = S;
    job().settings.age_count = last_age - 19;
    allocate();
    derived().table_age_offset = 20 - first_table_age;
    const int N = job().settings.age_count;
    const int A = N + derived().table_age_offset;
    Innovations& in = job().innovations;
    in.family_event_draws.resize(rows, A);
    in.family_event_draws.fill(0.5);
    in.adults_by_age.resize(rows, A);
    in.children_by_age.resize(rows, A, S + 1);
    in.education_age_bound_1.resize(rows);
    in.education_age_bound_1.fill(-1);
    in.education_age_bound_2.resize(rows);
    in.education_age_bound_2.fill(999);
    in.health_state_by_age.resize(rows, N);
    in.health_draws.resize(rows, N);
    in.health_draws.fill(0.5);
    in.disability_age_mark.resize(rows);
    in.disability_age_mark.fill(-1);
    in.allocated = true;

    PopulationStore& p = job().population;
    p.years_held = years;
    p.reference_period = reference_period;
    p.unit_count = rows;
    for (StoreArray2* a : {&p.age, &p.ben_unit, &p.region, &p.humcap, &p.ret, &p.w, &p.w2,
                           &p.na, &p.nk, &p.eqs})
      a->allocate(rows, years);
    for (StoreVec* v : {&p.bcohort, &p.death_age, &p.emig_age, &p.immig_age, &p.psnno})
      v->allocate(rows);
    p.death_age.fill(999);
    p.emig_age.fill(999);
    p.immig_age.fill(-1);
    p.bcohort.fill(1.0);  // born 1980
    for (int r = 1; r <= rows; ++r) p.psnno(r) = r;
  }

  // Two health states, state factors 1, and a transition matrix of both
  // calendar years (2000 and 2020) that takes every origin to state 1.
  void two_health_states_staying_in_the_first() {
    job().options.HealthOptions(1) = 2;
    job().options.HealthOptions(61) = job().options.HealthOptions(62) = 1;
    job().settings.hl2_first_column = 2000;
    job().settings.hl2_last_column = 2020;
    const int N = job().settings.age_count;
    DerivedParameters& d = derived();
    d.HealthTransitionSecondTable.resize(N, 2, 2, 2, 3);
    d.HealthTransitionFirstTable.resize(N, 2, 3, 3);
    for (int i = 1; i <= N; ++i)
      for (int from = 1; from <= 2; ++from)
        for (int v = 1; v <= 2; ++v) d.HealthTransitionSecondTable(i, 1, from, v, 1) = 1.0;
  }
};
