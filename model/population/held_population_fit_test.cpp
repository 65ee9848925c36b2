#include "population/held_population_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "population/population_defaults.h"
#include "population/population_store.h"
#include "population/saved_population_writer.h"
#include "population/starting_population.h"
#include "population/starting_population_test_job.h"
#include "testing/fatal_lines.h"

namespace {

// A held store of `rows` rows over 2015 to 2017 (reference period 1), each row
// aged 40 in its first year, entering in the given years.
struct HeldJob : StartingPopulationTestJob {
  explicit HeldJob(const std::vector<double>& entry_years)
      : StartingPopulationTestJob(static_cast<int>(entry_years.size())) {
    const int rows = static_cast<int>(entry_years.size());
    store().years_held = 3;
    store().reference_period = 1;
    allocate_population_characteristics(job, rows, 3);
    initialise_simulated_characteristics(job, 3, rows);
    store().unit_count = rows;
    for (int row = 1; row <= rows; ++row) {
      store().yrenter(row) = entry_years[static_cast<std::size_t>(row - 1)];
      store().psnno(row) = row;
      for (int col = 1; col <= 3; ++col) {
        store().age(row, col) = 39 + col;
        store().na(row, col) = 1;
        store().ben_unit(row, col) = row;
      }
    }
    job.settings.loaded_cross_section_year = 2030;
    job.settings.reference_cross_section_year = 2015;
  }
  HeldPopulationServices held() const {
    HeldPopulationServices h;
    h.state_bounds = services.state_bounds;
    h.uprating = services.uprating;
    return h;
  }
};

TEST(HeldPopulationFit, YearsAndLateEntrants) {
  HeldJob t({2015, 2015, 2016, 2018});
  t.job.options.SimulationFrameOptions(10) = 2000;  // + age 20: 2020
  fit_held_population(t.job, {4, 2016}, t.held());
  EXPECT_EQ(t.job.settings.demographic_projection_start_year, 2016);
  EXPECT_EQ(t.job.settings.evolving_cross_section_year, 2017);  // last held year
  EXPECT_EQ(t.store().unit_count, 3);
  EXPECT_EQ(t.store().psnno(4), 0);  // a fresh row again
  EXPECT_EQ(t.store().yrenter(4), 9999);
}

TEST(HeldPopulationFit, CutPopulation) {
  {
    // Cut to the population size with its last kept row present at the start.
    HeldJob t({2015, 2015});
    t.job.settings.population_size = 2;
    const auto lines = fatal_lines([&] { fit_held_population(t.job, {5, 2017}, t.held()); });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "simulated population size must be at least as large as loaded",
                         "population size when start year of simulation exceeds end",
                         "year of cross-sectional projection.  Please increase maximum",
                         "population size or decrease start year for simulation"}));
  }
  {
    // Its last kept rows entering in 2017: the cross-section holds entrants
    // up to 2016 and every row entering in 2017 goes.
    HeldJob t({2015, 2016, 2017, 2017});
    t.job.settings.population_size = 4;
    t.job.options.SimulationFrameOptions(10) = 2000;
    fit_held_population(t.job, {6, 2017}, t.held());
    EXPECT_EQ(t.job.settings.evolving_cross_section_year, 2016);
    EXPECT_EQ(t.store().unit_count, 2);
  }
}

TEST(HeldPopulationFit, ReprojectionFromTheBaseYear) {
  HeldJob t({2015, 2016});
  t.job.options.SimulationFrameOptions(42) = 1;
  t.store().w(2, 3) = 77;  // beyond the entry period of row 2: cleared by mode 3
  fit_held_population(t.job, {2, 2017}, t.held());
  EXPECT_EQ(t.job.settings.demographic_projection_start_year, 2015);
  EXPECT_EQ(t.job.settings.evolving_cross_section_year, 2015);
  EXPECT_EQ(t.store().unit_count, 1);
}

TEST(HeldPopulationFit, StatePensionYearsAreCappedByUnitSize) {
  HeldJob t({2015, 2015, 2015});
  JobOptions& o = t.job.options;
  o.PensionOptions(21) = 1;
  o.StatePensionOptions(6) = 30;
  t.store().cp1.allocate(3, 3);
  t.store().cp1(1, 1) = 25;  // single: cap 15
  t.store().cp1(2, 1) = -3;  // never negative
  t.store().cp1(3, 1) = 25;  // couple: cap 30
  t.store().na(3, 1) = 2;
  fit_held_population(t.job, {3, 2017}, t.held());
  EXPECT_EQ(t.store().cp1(1, 1), 15);
  EXPECT_EQ(t.store().cp1(2, 1), 0);
  EXPECT_EQ(t.store().cp1(3, 1), 25);
}

// Pots of a row whose pension is in payment share one limit; before payment
// each pot has its own.
TEST(HeldPopulationFit, PensionPotsBoundedByPaymentState) {
  struct Case {
    double receipt_age;
    double op, pp;
  };
  const Case cases[] = {{35, 7, 3}, {41, 7, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receipt_age);
    HeldJob t({2015});
    t.job.options.ModelOptions(11) = 1;
    t.job.options.ModelOptions(26) = 1;
    t.job.settings.earliest_pension_age = 30;
    for (int e : {39, 40, 41}) t.job.options.PensionOptions(e) = 1e9;
    PopulationStore& s = t.store();
    for (StoreArray2* a : {&s.OPpen, &s.OPpenb, &s.PPpen, &s.PPpenb}) a->allocate(1, 3);
    s.OPpen(1, 1) = 7;
    s.PPpen(1, 1) = 6;
    s.prec(1, 1) = c.receipt_age;
    t.services.state_bounds = [](int, Vec1<double>& lower, Vec1<double>& upper) {
      lower.resize(11);
      upper.resize(11);
      lower.fill(-1e12);
      upper.fill(1e12);
      upper(5) = 10;
      upper(6) = 8;
    };
    fit_held_population(t.job, {1, 2017}, t.held());
    EXPECT_NEAR(s.OPpen(1, 1), c.op, 1e-12);
    EXPECT_NEAR(s.PPpen(1, 1), c.pp, 1e-12);
  }
}

// The first year's partner row of a couple repeats its unit's money as
// bounded at the reference adult's age, not as its own age's bounds leave it;
// a single row and a partner entering after its unit keep their own bounds.
TEST(HeldPopulationFit, PartnerRowsRepeatTheirUnitsBoundedMoneyInTheFirstYear) {
  struct Case {
    const char* name;
    double reference_age, partner_age;
    double reference_w, partner_w;  // after the fit
  };
  // The upper bound of wealth is 100 at age 40 and 50 at age 50.
  const Case cases[] = {
      {"the partner's age cuts more", 40, 50, 80, 80},
      {"the reference adult's age cuts more", 50, 40, 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldJob t({2015, 2015, 2015, 2016, 2015});
    PopulationStore& s = t.store();
    // The late entrant keeps its held data.
    t.job.options.SimulationFrameOptions(43) = 1;
    t.job.options.SimulationFrameOptions(44) = 1;
    t.job.options.ModelOptions(11) = 1;
    for (int e : {39, 40, 41}) t.job.options.PensionOptions(e) = 1e9;
    s.OPpen.allocate(5, 3);
    // Rows 1 (person 1, the reference adult) and 2 a couple; row 3 single;
    // row 4 enters in 2016 as the partner of row 5.
    s.ben_unit(2, 1) = 1;
    s.ben_unit(4, 2) = 5;
    s.age(1, 1) = c.reference_age;
    s.age(2, 1) = c.partner_age;
    s.age(3, 1) = 50;
    s.age(4, 2) = 50;
    for (int row = 1; row <= 5; ++row) {
      s.na(row, 1) = row <= 2 ? 2 : 1;
      for (int col = 1; col <= 2; ++col) {
        s.w(row, col) = 52 * 80;  // held annual, weekly after the fit
        s.OPpen(row, col) = row;
      }
    }
    t.services.state_bounds = [](int age_idx, Vec1<double>& lower, Vec1<double>& upper) {
      lower.resize(11);
      upper.resize(11);
      lower.fill(-1e12);
      upper.fill(1e12);
      upper(1) = age_idx == 40 - 20 + 1 ? 100 : 50;
    };
    fit_held_population(t.job, {5, 2017}, t.held());
    EXPECT_EQ(s.w(1, 1), c.reference_w);
    EXPECT_EQ(s.w(2, 1), c.partner_w);
    EXPECT_EQ(s.OPpen(2, 1), 1);  // the unit's pension, from row 1
    EXPECT_EQ(s.w(3, 1), 50);
    EXPECT_EQ(s.OPpen(3, 1), 3);
    EXPECT_EQ(s.w(4, 2), 50);  // its first year is not its unit's
    EXPECT_EQ(s.OPpen(4, 2), 4);
  }
}

// A saved population out of entry-year order is put in order by whole-row
// exchanges, with one warning and its pause, and then fitted.
TEST(HeldPopulationFit, SavedPopulationIsOrderedByEntryYear) {
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted);
    HeldJob saver(sorted ? std::vector<double>{2015, 2015, 2016}
                         : std::vector<double>{2016, 2015, 2015});
    saver.job.options.SimulationFrameOptions(8) = 2015;
    saver.job.options.SimulationFrameOptions(10) = 2000;
    saver.job.derived.MacroYearSeries(1).resize(StartingPopulationTestJob::kSeriesYears);
    saver.job.derived.MacroYearSeries(1).fill(1.02);
    saver.job.run.job_directory = saver.root.path();
    saver.job.settings.evolving_cross_section_year = 2030;
    for (int row = 1; row <= 3; ++row) saver.store().w(row, 1) = 52.0 * (10 + row);
    save_simulated_population(saver.job);
    deallocate_population_characteristics(saver.job);
    saver.store().years_held = 0;
    saver.store().reference_period = 0;
    saver.job.settings.start_from_cross_section = 0;
    saver.job.settings.population_size = 3;

    initialise_starting_population(saver.job, saver.services);
    const PopulationStore& s = saver.store();
    ASSERT_EQ(s.unit_count, 3);
    const std::string text = saver.console_text();
    const std::string warning =
        "order of simulated population appears to have been altered\n"
        "implying that stored innovations may no longer match up with\n"
        "simulated innovations\n";
    if (sorted) {
      EXPECT_EQ(text.find(warning), std::string::npos);
    } else {
      ASSERT_NE(text.find(warning), std::string::npos) << text;
      EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos);
      // Equal years keep their saved order: persons 2, 3, then 1.
      EXPECT_EQ(s.psnno(1), 2);
      EXPECT_EQ(s.psnno(2), 3);
      EXPECT_EQ(s.psnno(3), 1);
      EXPECT_NEAR(s.w(1, 1), 12, 1e-9);
    }
    for (int row = 2; row <= 3; ++row) EXPECT_LE(s.yrenter(row - 1), s.yrenter(row));
    EXPECT_EQ(saver.job.settings.evolving_cross_section_year, 2017);
  }
}

}  // namespace

// A population built from the starting cross-section and carried forward by
// a simulation that projected its cross-section to 2016 is reused with every
// row that entered up to 2016: its adults' held family events of those years
// may name them.
TEST(HeldPopulationFit, ReusedPopulationKeepsTheEntrantsItsSimulationProjected) {
  HeldJob t({2015, 2016, 2017});
  t.job.options.SimulationFrameOptions(8) = 2015;
  t.job.options.SimulationFrameOptions(10) = 2000;
  t.job.derived.MacroYearSeries(1).resize(StartingPopulationTestJob::kSeriesYears);
  t.job.derived.MacroYearSeries(1).fill(1.02);
  t.job.settings.loaded_cross_section_year = 2015;  // as the cross-section build leaves it
  t.job.settings.evolving_cross_section_year = 2016;
  t.job.settings.population_reuse_allowed = 1;
  t.job.settings.start_from_cross_section = 0;
  initialise_starting_population(t.job, t.services);
  EXPECT_EQ(t.job.settings.evolving_cross_section_year, 2016);
  EXPECT_EQ(t.store().unit_count, 2);
  EXPECT_EQ(t.store().psnno(2), 2);
  EXPECT_EQ(t.store().yrenter(3), 9999);
}
