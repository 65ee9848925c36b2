#include "population/saved_population_folds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "population/saved_population_reader.h"
#include "population/saved_population_test_job.h"
#include "population/saved_population_writer.h"

namespace fs = std::filesystem;

namespace {

// A stream set saved with every option, loaded by a job that differs in
// `change`.
template <typename Change>
void save_and_load(SavedPopulationTestJob& saver, SavedPopulationTestJob& loader, Change change) {
  saver.job.options.SimulationFrameOptions(7) = 1;
  saver.make_store();
  save_simulated_population(saver.job);
  change(loader.job.options);
  int units = 0, last = 0;
  load_saved_population(loader.job, saver.dir(), units, last);
}

void expect_sum(const StoreArray2& loaded, std::initializer_list<const StoreArray2*> saved,
                const char* what) {
  for (int year = 1; year <= 4; ++year) {
    for (int row = 1; row <= 3; ++row) {
      double sum = 0;
      for (const StoreArray2* a : saved) sum += (*a)(row, year);
      EXPECT_NEAR(loaded(row, year), sum, 1e-9 * std::fabs(sum)) << what << " " << row << ", " << year;
    }
  }
}

TEST(SavedPopulationFolds, VariablesNotHeldAreAddedIntoTaxaggAndW) {
  SavedPopulationTestJob saver, loader;
  save_and_load(saver, loader, [](JobOptions& o) {
    o.IndirectTaxParameters(1) = 0;
    o.ModelOptions(47) = 0;          // isa
    o.SelfEmploymentOptions(3) = 0;  // obw
    o.EmploymentOptions(25) = 0;     // unempins
  });
  const PopulationStore& s = saver.job.population;
  const PopulationStore& l = loader.job.population;
  EXPECT_FALSE(l.alc_dy.present() || l.isa.present() || l.obw.present() || l.unempins.present());
  expect_sum(l.taxagg, {&s.taxagg, &s.alc_dy, &s.ful_dy, &s.ihr_dy, &s.isr_dy, &s.tbc_dy, &s.vat_rr,
                        &s.vat_sr},
             "taxagg");
  expect_sum(l.w, {&s.w, &s.isa, &s.obw, &s.unempins}, "w");
  expect_sum(l.cons, {&s.cons}, "cons");
}

TEST(SavedPopulationFolds, HeldVariablesMissingFromTheSetStayZero) {
  SavedPopulationTestJob saver(false), loader(false);
  save_and_load(saver, loader, [](JobOptions& o) {
    o.IndirectTaxParameters(1) = 1;
    o.ModelOptions(47) = o.ModelOptions(11) = o.ModelOptions(26) = 1;
  });
  const PopulationStore& l = loader.job.population;
  for (const StoreArray2* a : {&l.alc_dy, &l.vat_sr, &l.isa, &l.OPpen, &l.PPpenb})
    for (double x : a->storage()) EXPECT_EQ(x, 0.0);
  expect_sum(l.taxagg, {&saver.job.population.taxagg}, "taxagg");
  expect_sum(l.w, {&saver.job.population.w}, "w");
  EXPECT_EQ(loader.out.str(), "");
}

TEST(SavedPopulationFolds, PensionFamiliesExchangeBothWays) {
  {  // only the personal family held
    SavedPopulationTestJob saver, loader;
    save_and_load(saver, loader, [](JobOptions& o) { o.ModelOptions(11) = 0; });
    const PopulationStore& s = saver.job.population;
    const PopulationStore& l = loader.job.population;
    expect_sum(l.PPcont, {&s.OPcont, &s.PPcont}, "PPcont");
    expect_sum(l.PPpen, {&s.OPpen, &s.PPpen}, "PPpen");
    expect_sum(l.PPpenb, {&s.OPpenb, &s.PPpenb}, "PPpenb");
    expect_sum(l.w, {&s.w}, "w");
  }
  {  // only the occupational family held
    SavedPopulationTestJob saver, loader;
    save_and_load(saver, loader, [](JobOptions& o) { o.ModelOptions(26) = 0; });
    const PopulationStore& s = saver.job.population;
    const PopulationStore& l = loader.job.population;
    expect_sum(l.OPcont, {&s.OPcont, &s.PPcont}, "OPcont");
    expect_sum(l.OPpen, {&s.OPpen, &s.PPpen}, "OPpen");
    expect_sum(l.OPpenb, {&s.OPpenb, &s.PPpenb}, "OPpenb");
    expect_sum(l.w, {&s.w}, "w");
  }
  {  // neither: only the pension wealth of both goes into w
    SavedPopulationTestJob saver, loader;
    save_and_load(saver, loader, [](JobOptions& o) { o.ModelOptions(11) = o.ModelOptions(26) = 0; });
    const PopulationStore& s = saver.job.population;
    expect_sum(loader.job.population.w, {&s.w, &s.OPpenb, &s.PPpenb}, "w");
  }
  {  // both: plain copies
    SavedPopulationTestJob saver, loader;
    save_and_load(saver, loader, [](JobOptions&) {});
    expect_sum(loader.job.population.OPpen, {&saver.job.population.OPpen}, "OPpen");
    expect_sum(loader.job.population.PPpen, {&saver.job.population.PPpen}, "PPpen");
  }
}

// Pension files that the loading store does not hold become pension income
// and wealth. Everyone is born in 1990 (one cohort), so an adult of age a is
// in year 1990 + a; the price base year is 2045 and the pension age 65.
struct ConversionCase {
  SavedPopulationTestJob saver{false};
  SavedPopulationTestJob loader{false};

  void set_cell(int row, int year, double age, double na, double ret, double cp1, double cp2) {
    PopulationStore& s = saver.job.population;
    s.age(row, year) = age;
    s.na(row, year) = na;
    s.ret(row, year) = ret;
    s.cp1(row, year) = cp1;
    s.cp2(row, year) = cp2;
  }

  ConversionCase(bool occupational_held) {
    JobOptions& so = saver.job.options;
    so.PensionOptions(21) = so.PensionOptions(23) = 1;  // cp1, cp2 (and cpinc) saved
    so.ModelOptions(11) = 1;
    so.SimulationFrameOptions(7) = 1;
    saver.make_store();
    saver.job.population.cp1.fill(0.0);
    saver.job.population.cp2.fill(0.0);
    set_cell(1, 1, 60, 1, 1, 25, 0);      // entitlement below Q: a share of R1
    set_cell(2, 1, 70, 2, 0, 80, 10);     // above Q, a couple; and a weekly amount of 10
    set_cell(3, 1, 40, 1, 0, 80, 0);      // above Q, single; before the base year
    set_cell(1, 2, 0, 1, 0, 25, 10);      // absent: nothing
    set_cell(2, 2, 50, 1, 0, 0, 0.000005);  // too small: nothing
    save_simulated_population(saver.job);

    JobOptions& o = loader.job.options;
    o.ModelOptions(11) = occupational_held ? 1 : 0;
    o.ModelOptions(12) = 2045;
    o.SimulationFrameOptions(12) = 1;
    o.PolicyParameters(84) = 65;
    o.PensionOptions(93) = 100;  // R1
    o.PensionOptions(94) = 150;  // R2
    o.PensionOptions(95) = 50;   // Q
    o.PensionOptions(101) = 0.02;
    o.PensionOptions(102) = 0.03;
    Array2<double>& factors = loader.job.derived.AgeYearDemographicProfiles(2);
    factors.resize(60, 60);
    factors(41, 41) = 3.0;  // age 60 (index 41 from age 20) in 2050
    int units = 0, last = 0;
    load_saved_population(loader.job, saver.dir(), units, last);
  }
};

TEST(SavedPopulationFolds, PensionFilesBecomePensionIncomeAndWealth) {
  // (pension, value factor) added per cell; the value factor is 2 for an
  // adult not retired, else the annuity factor of the age and year.
  const double a11 = 100 * 25.0 / 50 * std::pow(1.02, 5);  // 5 years before 65
  const double a21 = std::max(150.0, 1.6 * 100) * std::pow(1.02, 9) * std::pow(1.03, 6);
  const double a31 = 100 * std::pow(1.02, -15);  // 15 years before the base year
  {
    ConversionCase c(true);
    const PopulationStore& s = c.saver.job.population;
    const PopulationStore& l = c.loader.job.population;
    struct Cell {
      int row, year;
      double pension, wealth;
    };
    const Cell cells[] = {
        {1, 1, a11, a11 * 3 * 52},
        {2, 1, a21 + 10, (a21 + 10) * 2 * 52},  // cp2 of 10 with a factor of 2: 10 and 1040
        {3, 1, a31, a31 * 2 * 52},
        {1, 2, 0, 0},
        {2, 2, 0, 0},
        {3, 3, 0, 0},
    };
    for (const Cell& cell : cells) {
      EXPECT_NEAR(l.OPpen(cell.row, cell.year), s.OPpen(cell.row, cell.year) + cell.pension, 1e-9)
          << cell.row << ", " << cell.year;
      EXPECT_NEAR(l.OPpenb(cell.row, cell.year), s.OPpenb(cell.row, cell.year) + cell.wealth,
                  1e-7)
          << cell.row << ", " << cell.year;
      EXPECT_EQ(l.w(cell.row, cell.year), s.w(cell.row, cell.year));
    }
    EXPECT_FALSE(l.cp1.present() || l.cp2.present() || l.cpinc.present());
  }
  {  // no pension family: wealth only, beside the saved OPpenb
    ConversionCase c(false);
    const PopulationStore& s = c.saver.job.population;
    const PopulationStore& l = c.loader.job.population;
    EXPECT_NEAR(l.w(1, 1), s.w(1, 1) + s.OPpenb(1, 1) + a11 * 3 * 52, 1e-7);
    EXPECT_NEAR(l.w(2, 1), s.w(2, 1) + s.OPpenb(2, 1) + (a21 + 10) * 2 * 52, 1e-7);
    EXPECT_NEAR(l.w(1, 2), s.w(1, 2) + s.OPpenb(1, 2), 1e-9);
  }
}

TEST(SavedPopulationFolds, RetiredAdultOutsideTheValueFactorsIsRefused) {
  SavedPopulationTestJob saver(false), loader(false);
  JobOptions& so = saver.job.options;
  so.PensionOptions(23) = 1;
  so.SimulationFrameOptions(7) = 1;
  saver.make_store();
  saver.job.population.cp2.fill(0.0);
  saver.job.population.cp2(1, 1) = 10;
  saver.job.population.ret(1, 1) = 1;
  save_simulated_population(saver.job);
  loader.job.options.SimulationFrameOptions(12) = 1;
  int units = 0, last = 0;
  const std::vector<std::string> lines =
      stop_lines([&] { load_saved_population(loader.job, saver.dir(), units, last); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "the saved cp2 of row 1, year 1 (age 32 in 2022) has no pension value factor:");
}

}  // namespace
