#pragma once
// A small saved population for the budget measure's tests, written by the
// saved-population writer: years 2014 to 2017 (the first simulated year 2015
// in column 2), the population's money in the prices of 2016 and the model's
// in those of 2015 (price index 1.5 in 2015, 1.6 in 2016), three rows:
//   row 1 born 1990, present every year, 2 adults;
//   row 2 born 1990, present from 2016, 1 adult;
//   row 3 born 1985, present every year, 1 adult.
// Money (weekly, in two decimals as the text form writes it): taxagg 10 row + column, nic 0.5,
// benagg 2, cpinc 1 and indirect taxes adding up to 1 (alc_dy 0.4, the six others 0.1 each) when
// the store holds them.

#include <filesystem>

#include "population/saved_population_test_job.h"
#include "population/saved_population_writer.h"

struct BudgetTestPopulation : SavedPopulationTestJob {
  // Whether the store holds cpinc and the indirect taxes.
  explicit BudgetTestPopulation(bool optional_arrays) : SavedPopulationTestJob(optional_arrays) {
    JobOptions& o = job.options;
    o.ModelOptions(12) = 2015;
    o.SimulationFrameOptions(8) = 2016;
    Vec1<double>& price = job.derived.MacroYearSeries(6);
    price.resize(20);
    price.fill(1.0);
    price(6) = 1.5;
    price(7) = 1.6;
    job.settings.base_files_directory = dir();
    make_store();
    PopulationStore& s = store();
    const double ages[3][4] = {{24, 25, 26, 27}, {0, 0, 26, 27}, {29, 30, 31, 32}};
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kYears; ++column) {
        s.age(row, column) = ages[row - 1][column - 1];
        s.na(row, column) = row == 1 ? 2 : 1;
        s.taxagg(row, column) = 10 * row + column;
        s.nic(row, column) = 0.5;
        s.benagg(row, column) = 2;
        if (s.cpinc.present()) s.cpinc(row, column) = 1;
        if (s.alc_dy.present()) {
          s.alc_dy(row, column) = 0.4;
          for (StoreArray2* a : {&s.ful_dy, &s.ihr_dy, &s.isr_dy, &s.tbc_dy, &s.vat_sr, &s.vat_rr})
            (*a)(row, column) = 0.1;
        }
      }
    }
  }

  // The annual contribution of (row, column) in the model's prices.
  double contribution(int row, int column) const {
    const double f = 1.5 / 1.6;
    const bool optional = job.population.cpinc.present();
    return 52 * f * (10 * row + column + 0.5 - 2 - (optional ? 1 : 0)) +
           52 * f * (optional ? 1 : 0);
  }

  // Saves the store as the base population in the stream (1) or text (0) form.
  void save_as_base(double storage_form) {
    job.options.SimulationFrameOptions(7) = storage_form;
    save_simulated_population(job);
  }
};
