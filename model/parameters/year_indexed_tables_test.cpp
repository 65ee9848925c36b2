/*
 * Checks the demographic grid against synthetic data in which a cell's value follows from its age,
 * year and table. The fixture sets the convergence weight, fills the source, allocates and builds.
 * Tests compare grid cells with the same rules, or change a table's row bounds first and look at
 * the ages left uncovered. The last test follows the grid into the birth and composition tables.
 */
#include "parameters/year_indexed_tables.h"

#include <gtest/gtest.h>

#include <cmath>

#include "parameters/birth_composition_tables.h"
#include "parameters/parameters_testing.h"

namespace {

// Age 20, year 2000, table 5 gives 5000000 + 200000 + 2000 = 5202000; no two cells used here share
// a value, so a misplaced one shows.
double value_rule(int age, int year, int table) { return 1e6 * table + 10000.0 * age + year; }
// Leads are negative so that they cannot be mistaken for yearly values.
double lead_rule(int age, int column, int table) { return -(1e6 * table + 1000.0 * column + age); }

// Ages 16-30, years 2000-2004; the grid runs 1996-2014.
struct GridFixture : DerivationFixture {
  explicit GridFixture(double w) : DerivationFixture(16, 30, 2000, 2004) {
    job().options.SimulationFrameOptions(13) = w;
  }
  void build() {
    // Row bounds must be changed before this call, and the arrays allocated before the build,
    // which writes into them without sizing them.
    demog.fill(value_rule, lead_rule);
    allocate();
    build_year_indexed_tables(job(), frame, demog.source(), work, derived());
  }
  double G(int age, int year, int table) const {
    return work.YearIndexedDemographicTables(age - 15, year - 1995, table);
  }
};

TEST(YearIndexedTables, EveryBlockCellLandsOnItsAgeAndYearAndConvergesToTheLeads) {
  // Weight 1 holds the edge value in all outside years; weight 0 jumps to the lead in the first of
  // them.
  for (double w : {0.9, 1.0, 0.0}) {
    SCOPED_TRACE(w);
    GridFixture fx(w);
    fx.build();
    for (int t = 1; t <= 42; ++t)
      for (int age = 16; age <= 30; ++age)
        for (int year = 1996; year <= 2014; ++year) {
          double expected;
          if (year < 2000) {
            const double wk = std::pow(w, 2000 - year);
            expected = wk * value_rule(age, 2000, t) + (1 - wk) * lead_rule(age, 1, t);
          } else if (year > 2004) {
            const double wk = std::pow(w, year - 2004);
            expected = wk * value_rule(age, 2004, t) + (1 - wk) * lead_rule(age, 2, t);
          } else {
            expected = value_rule(age, year, t);
          }
          ASSERT_DOUBLE_EQ(fx.G(age, year, t), expected) << t << " " << age << " " << year;
        }
  }
  GridFixture fx(0.9);
  fx.build();
  const double first = value_rule(20, 2000, 5), lead = lead_rule(20, 1, 5);
  EXPECT_NEAR(fx.G(20, 1999, 5), 0.9 * first + 0.1 * lead, 1e-6);
  // Two years before the data the weight is 0.9 x 0.9 = 0.81, leaving 0.19 for the lead.
  EXPECT_NEAR(fx.G(20, 1998, 5), 0.81 * first + 0.19 * lead, 1e-6);
  for (int year = 1996; year <= 2014; ++year)
    EXPECT_EQ(fx.derived().CompositionRateTables(1)(1, year - 1995), 1.0);
}

TEST(YearIndexedTables, TablesThatEndEarly) {
  GridFixture fx(0.5);
  fx.demog.last_row(5) = 25;   // a partnership table: closed at 26
  fx.demog.last_row(20) = 25;  // a marriage table: left as it is
  fx.demog.first_row(9) = 18;  // starts above the lowest table age
  fx.build();
  for (int year = 1996; year <= 2014; ++year) {
    // Tables 3 to 16 are closed by a 1 in the row after their last age; table 20 lies outside that
    // range and keeps its zeros.
    EXPECT_EQ(fx.G(26, year, 5), 1.0);
    for (int age = 27; age <= 30; ++age) EXPECT_EQ(fx.G(age, year, 5), 0.0);
    for (int age = 26; age <= 30; ++age) EXPECT_EQ(fx.G(age, year, 20), 0.0);
    EXPECT_EQ(fx.G(17, year, 9), 0.0);
  }
  EXPECT_EQ(fx.G(25, 2002, 5), value_rule(25, 2002, 5));
}

TEST(YearIndexedTables, MortalityMustCoverTheLastTableAge) {
  for (int table : {1, 2}) {
    GridFixture fx(0.5);
    // Ending at 29, one age short of the grid's last, is enough to stop.
    fx.demog.last_row(table) = 29;
    fx.demog.fill(value_rule, lead_rule);
    fx.allocate();
    std::string prompt;
    EXPECT_EQ(fatal_lines(
                  [&] {
                    build_year_indexed_tables(fx.job(), fx.frame, fx.demog.source(), fx.work,
                                              fx.derived());
                  },
                  &prompt),
              (std::vector<std::string>{"must provide sufficient mortality probabilities",
                                        "for the entire simulated lifetime"}));
    EXPECT_EQ(prompt, "press enter to exit");
  }
  GridFixture fx(0.5);
  // Placement clamps the table's rows to the grid, so age 31 is ignored.
  fx.demog.last_row(1) = 31;  // beyond the last table age: no stop
  EXPECT_NO_THROW(fx.build());
}

TEST(BirthAndCompositionTables, CopiesOfTheirDemographicTables) {
  GridFixture fx(0.7);
  fx.build();
  copy_birth_and_composition_tables(fx.frame, fx.demog.source(), fx.work, fx.derived());
  const DerivedParameters& d = fx.derived();
  for (int age = 16; age <= 30; ++age) {
    for (int year = 1996; year <= 2014; ++year) {
      const int i = age - 15, j = year - 1995;
      EXPECT_EQ(d.CompositionRateTables(2)(i, j), fx.G(age, year, 31));
      EXPECT_EQ(d.CompositionRateTables(3)(i, j), fx.G(age, year, 32));
      for (int m = 1; m <= 10; ++m) EXPECT_EQ(d.BirthRateTables(m)(i, j), fx.G(age, year, 32 + m));
    }
    // The lead columns have no place on the grid, so they are compared with the source rule
    // itself.
    for (int m = 1; m <= 10; ++m)
      for (int column = 1; column <= 2; ++column)
        EXPECT_EQ(d.BirthRateLeadTables(m)(age - 15, column), lead_rule(age, column, 32 + m));
  }
}

}  // namespace
