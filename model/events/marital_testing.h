#pragma once
// A store with partner links, the simulation's projection flags and grown-child
// rows, state bounds for every age (wealth -1000 .. 1000, everything else
// 0 .. 1000), annuity factors of 2, a new single's human capital kept by the
// wage routine, (earliest-age factor 4), earliest pension
// and retirement age 60, for the tests of the marital transitions. Year column
// 2 is the year closed; the reference adult is row 1.

#include "events/family_events_testing.h"
#include "events/marital_transitions.h"

struct MaritalFixture : FamilyStoreFixture {
  Array2<std::int32_t> flags;
  Vec1<std::int32_t> grown;
  MaritalContext context;

  static std::vector<Switch> with_links(std::vector<Switch> extra) {
    extra.push_back({&JobOptions::ModelOptions, 18});
    return extra;
  }
  explicit MaritalFixture(int rows = 2, std::vector<Switch> extra = {}, int years = 4)
      : FamilyStoreFixture(rows, years, 2, 0, with_links(std::move(extra))),
        flags(rows, years),
        grown(rows),
        context{flags, grown, 2020, [](Job&, const NewSingleWageInputs& in) { return in.humcap; }} {
    StateGrid& grid = job().state_grid;
    grid.state_bounds.resize(61);
    StateBoundsOfAge b{};
    b.lower_now.fill(0);
    b.upper_now.fill(1000);
    b.lower_next.fill(0);
    b.upper_next.fill(1000);
    b.lower_now[0] = b.lower_next[0] = -1000;
    for (int a = 1; a <= 61; ++a) grid.state_bounds(a) = b;
    job().derived.first_series_year = 1990;
    job().derived.AgeYearDemographicProfiles(2).resize(61, 80);
    job().derived.AgeYearDemographicProfiles(2).fill(2.0);
    job().settings.pension_scale_value = 4.0;
    job().settings.earliest_pension_age = 60;
    options().EmploymentOptions(9) = 60;
    options().PensionOptions(39) = options().PensionOptions(40) = options().PensionOptions(41) =
        1e6;
    options().StatePensionOptions(6) = 100;
    job().innovations.wage_shocks.resize(rows, 61);
    options().ExpectationOptions(16) = options().ExpectationOptions(20) = 0.5;
    options().ExpectationOptions(29) = options().ExpectationOptions(22) = 0.5;
  }
  // A row present in columns 1..years at the given age in column 2.
  void person(int row, double age_in_2, double adults, int unit, double present_after = 99) {
    for (int c = 1; c <= years; ++c) {
      pop().age(row, c) = c <= 2 || age_in_2 + c - 2 <= present_after ? age_in_2 + c - 2 : 0;
      pop().na(row, c) = adults;
      pop().ben_unit(row, c) = unit;
    }
  }
  void couple(int r, int s, int column) {
    pop().spouse_link(r, column) = s;
    pop().spouse_link(s, column) = r;
    pop().na(r, column) = pop().na(s, column) = 2;
    pop().ben_unit(r, column) = pop().ben_unit(s, column) = r;
  }
  void close(int row, int y = 2) {
    simulate_marital_status_transitions(job(), row, y, unit_close_arguments(job(), row, y),
                                        context);
  }
};
