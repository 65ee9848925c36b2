#pragma once
// A small frame for the tests of a unit's forward step: the tax interface's
// test job (ages 20 to 100, flat prices) with a store of four rows over four
// year columns (column c is the year 2019 + c), one adult per row aged 40 in
// column 1, annuity prices of 8, the innovations the step reads, the
// simulation's work data and wide state bounds. step(h, g) builds the frame of row h in column g.

#include <vector>

#include "decisions/budget/tax_interface_test_job.h"
#include "population/population_store.h"
#include "simulation/forward/forward_step_context.h"

struct ForwardFixture : TaxInterfaceTestJob {
  static constexpr int kRows = 4;
  static constexpr int kYears = 4;
  static constexpr int kFirstColumnYear = 2020;
  static constexpr int kStartAge = 40;

  SimulationWork work;
  UnitPeriodRecord record;
  UnitPeriodFactors factors;
  AgeStateBounds bounds;

  ForwardFixture() {
    JobOptions& o = options();
    o.ModelOptions(5) = 64;
    o.SimulationFrameOptions(3) = kFirstColumnYear;
    PopulationStore& p = job.population;
    p.years_held = kYears;
    p.reference_period = 1;
    allocate_population_characteristics(job, kRows, kYears);
    p.unit_count = kRows;
    for (int r = 1; r <= kRows; ++r) {
      p.psnno(r) = r;
      p.prec(r, 1) = 65;
      for (int c = 1; c <= kYears; ++c) {
        p.age(r, c) = kStartAge + c - 1;
        p.ben_unit(r, c) = r;
        p.na(r, c) = 1;
      }
    }
    Innovations& in = job.innovations;
    for (Array2<double>* a :
         {&in.wage_shocks, &in.second_wage_shocks, &in.pension_rate_category_draws,
          &in.education_draws, &in.take_up_draws, &in.home_ownership_draws, &in.mortgage_draws}) {
      a->resize(kRows, kAges);
      a->fill(0.5);
    }
    in.individual_effect_shocks.resize(kRows, 2);
    in.allocated = true;
    DerivedParameters& d = job.derived;
    const double series_values[10] = {0, 1.05, 1.0, 1.02, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0};
    for (int k = 1; k <= 9; ++k) {
      if (k == 6) continue;  // the price index of the tax interface's job
      d.MacroYearSeries(k).resize(kSeriesYears);
      d.MacroYearSeries(k).fill(series_values[k]);
    }
    d.AgeYearDemographicProfiles(2).resize(kAges, kSeriesYears);  // annuity prices
    d.AgeYearDemographicProfiles(2).fill(8.0);
    job.settings.earliest_pension_age = 55;
    job.settings.pension_scale_value = 8.0;  // the pot unit price
    work.forward_projection_flags.resize(kRows, kYears);
    work.unit_contribution_rate.resize(kRows);
    work.child_group_age_offsets.resize(1);
    work.child_group_age_offsets.fill(99);
    bounds.values.fill(-999.0);
    for (int k = 1; k <= 11; ++k) {
      bounds(kLowerNext + k) = -1e6;
      bounds(kUpperNext + k) = 1e6;
    }
    factors(1) = factors(2) = factors(3) = factors(6) = 1.0;
  }

  int column_year(int g) const { return kFirstColumnYear + g - 1; }
  PopulationStore& store() { return job.population; }

  // The frame of row h in column g, with the period record of its age.
  ForwardStep step(int h, int g) {
    const int A = static_cast<int>(job.population.age(h, g) + 0.5);
    work.age_index = age_idx(A);
    record.values.fill(0);
    record(1) = 1;
    record(3) = A;
    record(6) = column_year(g);
    record(7) = column_year(g) - 2020;
    record(10) = 67;  // state pension age
    record(11) = 1;
    record(13) = 60;
    record(14) = 65;
    record(15) = 70;
    const PopulationStore& p = job.population;
    const std::int32_t partner = p.spouse_link.present() ? p.spouse_link(h, g) : 0;
    return ForwardStep{job, work, h, g, g + 1, partner, 0, record, factors, bounds, {}};
  }
};
