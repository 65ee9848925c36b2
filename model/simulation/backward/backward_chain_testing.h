#pragma once
// The small job of the backward chain tests: six rows over four columns, the
// first backward period in column 3, a UK tax function 3 with allowance,
// bands and national insurance, and the state bounds of a working age.

#include <algorithm>
#include <utility>

#include "simulation/simulation_testing.h"

inline constexpr int kBackwardRows = 6;
inline constexpr int kBackwardYears = 4;
inline constexpr int kBackwardColumn = 3;

struct LoadedBackwardJob : LoadedSimulationJob {
  AgeStateBounds bounds;

  LoadedBackwardJob() {
    JobWorkbook wb;
    wb.set(column::ExpectationOptions, 52, 10);  // the earnings index among the yearly series
    wb.set(column::ModelOptions, 12, 2015).set(column::PolicyParameters, 9, 2015);
    wb.set(column::SinglesParameters, 1, 0.9).set(column::CouplesParameters, 1, 0.9);
    wb.set(column::SinglesParameters, 3, 0.1).set(column::CouplesParameters, 3, 0.1);
    // UK tax function 3 with a personal allowance, three income-tax bands and
    // national insurance (first column of the tax schedule, job-table column 23).
    wb.set(column::PolicyParameters, 15, 3);
    const std::pair<int, double> schedule[] = {
        {6, 20.0}, {7, 1e7},  {9, 700.0}, {10, 2000.0}, {102, 1e7},  {103, 1e7}, {104, 1e7},
        {11, 0.2}, {12, 0.4}, {13, 0.45}, {17, 20.0},   {18, 970.0}, {19, 0.08}, {20, 0.02}};
    for (const auto& [row, value] : schedule) wb.set(23, row, value);
    load(wb, kBackwardRows, kBackwardYears, kBackwardYears, 31, false);
    work.inheritance_trial_flags.resize(kBackwardRows);
    work.inheritance_trial_flags.fill(1);
    bounds.values.fill(-999);
    bounds(kLowerNow + 1) = -50.0;
    bounds(kUpperNow + 1) = 20000.0;
    bounds(kLowerNow + 2) = 0.1;
    bounds(kUpperNow + 2) = 5000.0;
    for (int dim : {5, 6, 8, 9}) bounds(kUpperNow + dim) = 1e5;
  }

  // Row r aged `age` in column kBackwardColumn: one adult, or a couple, with
  // the wealth and human capital of the next year.
  void set_unit(int r, int age, double adults, double wealth, double employment) {
    constexpr int c = kBackwardColumn;
    PopulationStore& p = job.population;
    p.psnno(r) = r;
    p.bcohort(r) = 1;
    p.prec(r, 1) = 67;
    for (int j = 1; j <= 5; ++j) p.inherit_age(r, j) = 999;
    for (int col = 1; col <= kBackwardYears; ++col) {
      p.age(r, col) = age + col - c;
      p.ben_unit(r, col) = r;
      p.na(r, col) = adults;
    }
    p.w(r, c + 1) = wealth;
    p.humcap(r, c + 1) = 400.0 + wealth / 100.0;
    p.cons(r, c + 1) = 250.0 + wealth / 200.0;
    p.emp1(r, c + 1) = employment;
    p.emp2(r, c + 1) = adults > 1.5 ? employment : 0.0;
  }
};
