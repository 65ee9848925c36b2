#pragma once
// A small frame for the pension procedures of the forward step: the event
// fixture's job (model ages 20 to 30, last working age 28), the pension store
// variables of every scheme, a flat annuity price table (price 8 at every age
// and year from 2000 unless set) and a pot-unit price of 10, the unit of row 1
// at age 25 in 2010 (period column 4, next column 5), state pension age 29,
// receipt age 27, and a ForwardStep over it with wide next-age bounds.

#include <gtest/gtest.h>

#include "events/events_testing.h"
#include "simulation/forward/forward_pensions.h"

struct PensionFixture : EventFixture {
  static constexpr int kFirstSeriesYear = 2000;
  static constexpr int kSeriesYears = 60;
  SimulationWork work;
  UnitPeriodRecord record;
  UnitPeriodFactors factors;
  AgeStateBounds bounds;
  int h = 1, g = 4;

  PensionFixture() : EventFixture(16, 2, 12, 4) {
    Job& j = job();
    PopulationStore& p = j.population;
    for (StoreArray2* a :
         {&p.OPpen, &p.PPpen, &p.OPcont, &p.PPcont, &p.OPpenb, &p.PPpenb, &p.PPcr, &p.dppart,
          &p.cp1, &p.cp2, &p.cpinc, &p.peninc, &p.taxagg, &p.ppc, &p.emp1, &p.emp2})
      a->allocate(rows, years);
    p.prec.allocate(rows, 1);
    p.nk_all.allocate(rows, years, 2);
    p.prec(1, 1) = 27;
    for (int c = 1; c <= years; ++c) {
      p.age(1, c) = 21 + c;  // 25 in column 4
      p.na(1, c) = 1;
    }
    DerivedParameters& d = j.derived;
    d.first_series_year = kFirstSeriesYear;
    d.AgeYearDemographicProfiles(2).resize(j.settings.age_count, kSeriesYears);
    d.AgeYearDemographicProfiles(2).fill(8.0);
    d.MacroYearSeries(1).resize(kSeriesYears);
    d.MacroYearSeries(1).fill(1.05);
    j.settings.pension_scale_value = 10.0;
    j.settings.earliest_pension_age = 25;
    j.innovations.pension_rate_category_draws.resize(rows, j.settings.age_count);
    j.innovations.pension_rate_category_draws.fill(0.5);
    OptionRecord& mo = j.options.ModelOptions;
    mo(11) = 1;
    mo(26) = 1;
    work.unit_contribution_rate.resize(rows);
    for (int k = 1; k <= 11; ++k) {
      bounds(kLowerNext + k) = -1e12;
      bounds(kUpperNext + k) = 1e12;
    }
    set_age(25);
    record(6) = 2010;
    record(10) = 29;  // state pension age
    record(11) = 1;
    record(13) = 24;  // lump-sum tax bands
    record(14) = 26;
    record(15) = 30;
    factors(1) = 1.0;
    factors(6) = 1.0;
  }

  // The simulated age: the unit's age at column g and the age index.
  void set_age(int a) {
    record(3) = a;
    work.age_index = a - 19;
    job().population.age(h, g) = a;
  }

  PopulationStore& store() { return job().population; }
  OptionRecord& PO() { return job().options.PensionOptions; }
  OptionRecord& PP() { return job().options.PolicyParameters; }
  OptionRecord& MO() { return job().options.ModelOptions; }

  // A fresh frame of the unit (context all zero, as at the start of a step).
  ForwardStep step() {
    return ForwardStep{job(), work, h, g, g + 1, 0, 0, record, factors, bounds, {}};
  }
};
