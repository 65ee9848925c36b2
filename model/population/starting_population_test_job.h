#pragma once
// A job for the starting-population tests: ages 20 to 100 (81 age indices,
// the demographic tables starting 2 years below), the first simulated year
// 2015 with three years held, one birth cohort born in 1995, prices and
// annuity prices flat (price factor 1, annuity price 10 everywhere), pension
// ages 55 (earliest), 65 (state) and 75 (latest), wide state bounds, and the
// innovations of `rows` rows allocated with fixed draws. starting_pop.dat
// records are written with `write_records`.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "population/population_test_job.h"
#include "population/starting_population.h"
#include "testing/temp_root.h"

// One record of starting_pop.dat: field k is `fields[k]` (0 when absent).
struct StartingRecordText {
  std::map<int, double> fields;
  int lines = 1;  // lines the record spans
};

inline std::string starting_record_text(const StartingRecordText& r) {
  std::ostringstream s;
  const int per_line = (80 + r.lines - 1) / r.lines;
  for (int k = 1; k <= 80; ++k) {
    const auto it = r.fields.find(k);
    s << (it == r.fields.end() ? 0.0 : it->second);
    s << ((k % per_line == 0 || k == 80) ? "\n" : " ");
  }
  return s.str();
}

struct StartingPopulationTestJob : PopulationTestJob {
  TempRoot root;
  static constexpr int kAges = 81;
  static constexpr int kFirstSeriesYear = 2000;
  static constexpr int kSeriesYears = 101;
  static constexpr int kTableAgesBelow = 2;
  StartingPopulationServices services;

  explicit StartingPopulationTestJob(int rows = 12) {
    JobOptions& o = job.options;
    JobSettings& js = job.settings;
    o.ModelOptions(5) = 64;
    o.ModelOptions(6) = 20;
    o.ModelOptions(12) = 2015;
    o.ModelOptions(18) = 1;  // adults explicit
    o.SimulationFrameOptions(1) = 1000;
    o.SimulationFrameOptions(3) = 2015;
    o.SimulationFrameOptions(4) = 3;
    o.SimulationFrameOptions(10) = 1995;
    o.SimulationFrameOptions(11) = 1915;
    o.SimulationFrameOptions(12) = 1;
    o.DemographicOptions(1) = 200;  // no couple is split
    o.DemographicOptions(6) = 17;   // child ages 0 to 17
    o.HealthOptions(1) = 3;
    for (int k = 1; k <= 3; ++k) o.HealthOptions(60 + k) = 0.5;
    o.HealthOptions(25) = 0;  // nobody is a carer
    o.StatePensionOptions(7) = 0;
    o.StatePensionOptions(8) = 1e9;
    o.PolicyParameters(70 + 14) = 65;
    o.PolicyParameters(87 + 14) = 55;
    o.PolicyParameters(132 + 14) = 75;
    o.PolicyParameters(70) = 999;
    o.PolicyParameters(87) = 999;
    o.PolicyParameters(132) = 999;
    for (int k = 1; k <= 5; ++k) {
      o.PolicyParameters(70 + 2 * k) = 999;
      o.PolicyParameters(87 + 2 * k) = 999;
      o.PolicyParameters(132 + 2 * k) = 999;
    }
    js.age_count = kAges;
    js.first_table_age = kTableAgesBelow;
    js.earliest_pension_age = 55;
    js.latest_pension_age = 75;
    js.wage_penalty_age = 55;
    js.child_group_count = 1;
    js.child_place_count = 1;
    js.population_size = rows;
    js.start_from_cross_section = 1;
    js.reference_cross_section_year = 2015;
    js.starting_record_count = 0;
    js.pension_scale_value = 10;
    js.base_files_directory = root.path();
    store().history_years = 0;
    store().projection_years = 3;
    store().years_held = 0;
    store().reference_period = 0;

    AgeSchedules& a = o.schedules;
    a.column11.resize(kAges);
    a.column11.fill(-1e9);
    a.columns3to5.resize(kAges, 3);
    a.columns6to8.resize(kAges, 3);

    DerivedParameters& d = job.derived;
    d.first_series_year = kFirstSeriesYear;
    for (int k = 6; k <= 9; ++k) {
      d.MacroYearSeries(k).resize(kSeriesYears);
      d.MacroYearSeries(k).fill(1.0);
    }
    d.AgeYearDemographicProfiles(2).resize(kAges, kSeriesYears);
    d.AgeYearDemographicProfiles(2).fill(10.0);

    allocate_innovations(rows);

    services.state_bounds = [](int, Vec1<double>& lower, Vec1<double>& upper) {
      lower.resize(11);
      upper.resize(11);
      lower.fill(-1e12);
      upper.fill(1e12);
    };
    services.monte_carlo = events_monte_carlo_routines();
    services.uprating.price_index = &job.derived.MacroYearSeries(6);
    services.uprating.first_series_year = kFirstSeriesYear;
  }

  void allocate_innovations(int rows) {
    Innovations& in = job.innovations;
    const int K = 18, A = kAges + kTableAgesBelow;
    in.allocated = true;
    for (Array2<double>* draws : {&in.wage_shocks, &in.second_wage_shocks})
      draws->resize(rows, kAges);
    for (Array2<double>* draws : {&in.pension_rate_category_draws, &in.labour_status_draws,
                                  &in.health_draws, &in.home_ownership_draws}) {
      draws->resize(rows, kAges);
      draws->fill(0.5);
    }
    in.adults_by_age.resize(rows, A);
    in.children_by_age.resize(rows, A, K);
    in.disabled_children_by_age.resize(rows, A, K);
    in.education_age_bound_1.resize(rows);
    in.education_age_bound_1.fill(-1);
    in.education_age_bound_2.resize(rows);
    in.education_age_bound_2.fill(999);
    in.disability_age_mark.resize(rows);
    in.health_state_by_age.resize(rows, kAges);
    in.carer_status_by_age.resize(rows, kAges);
  }

  void write_records(const std::vector<StartingRecordText>& records, const std::string& tail = "") {
    std::string text;
    for (const auto& r : records) text += starting_record_text(r);
    root.write_file("starting_pop.dat", text + tail);
    job.settings.starting_record_count = static_cast<int>(records.size());
  }

  std::string console_text() const { return out.str(); }
};

// A single adult of `age` with person and unit number `person`, weight
// `weight`, health state 1 and region 1.
inline StartingRecordText single_adult(int person, double age, double weight) {
  StartingRecordText r;
  r.fields = {{1, person}, {2, person}, {3, age},     {4, 16}, {5, 1},
              {6, 1},      {8, 1},      {16, weight}, {36, 1}};
  return r;
}
