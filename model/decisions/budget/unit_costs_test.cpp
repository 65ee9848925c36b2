#include "decisions/budget/unit_costs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "decisions/budget/tax_interface_test_job.h"

namespace {

struct CostsJob : TaxInterfaceTestJob {
  DependantList none{};
  HousingInputs unit(double wealth, double adults = 1.0, double children = 0.0) {
    HousingInputs in;
    in.age = 40;
    in.year = 2020;
    in.adults = adults;
    in.children = children;
    in.dependants = &none;
    in.liquid_wealth = wealth;
    return in;
  }
  HousingDivision divide(const HousingInputs& in) {
    HousingDivision out;
    WEALTHDIVISION(job, in, out);
    return out;
  }
  double& hp(int k) { return options().HousingParameters(k); }
};

}  // namespace

TEST(UnitCosts, ChildcareByAgeGroupsAndEmploymentCode) {
  CostsJob t;
  OptionRecord& ec = t.options().EconomyOptions;
  ec(18) = 1.0, ec(21) = 10.0, ec(24) = 100.0;  // full time, by group
  ec(19) = 2.0, ec(22) = 20.0, ec(25) = 200.0;  // part time
  t.options().EmploymentOptions(1) = 1.0;
  t.options().EmploymentOptions(2) = 1.0;  // highest code c = 2
  // No dependant ages and 3 children: groups 0.5, 1/3 and 1.5.
  const double full = 0.5 * 1.0 + 3.0 * 2.0 / 18.0 * 10.0 + 1.5 * 100.0;
  const double part = 0.5 * 2.0 + 3.0 * 2.0 / 18.0 * 20.0 + 1.5 * 200.0;
  const struct {
    double code;
    double cost;
  } cases[] = {{2.0, full}, {1.0, part}, {0.0, 0.0}, {1.9, part}};
  for (const auto& c : cases)
    EXPECT_NEAR(CHILDCARE(t.job, 2020, 1.0, 3.0, t.none, c.code, 2.0), c.cost, 1e-9) << c.code;
  // A couple pays by the smaller code.
  EXPECT_NEAR(CHILDCARE(t.job, 2020, 2.0, 3.0, t.none, 2.0, 1.0), part, 1e-9);
  // No children aged 0 to 13.
  DependantList teenagers{};
  teenagers[15] = 2.0;
  EXPECT_EQ(CHILDCARE(t.job, 2020, 1.0, 2.0, teenagers, 2.0, 0.0), 0.0);
  // The childcare index of the year scales the cost.
  t.tables().FinancialYearTable(t.year_idx(2021), 9) = 1.5;
  EXPECT_NEAR(CHILDCARE(t.job, 2021, 1.0, 3.0, t.none, 2.0, 0.0), 1.5 * full, 1e-9);

  ec(24) = -1000.0;
  EXPECT_EQ(fatal_lines([&] { CHILDCARE(t.job, 2020, 1.0, 3.0, t.none, 2.0, 0.0); }),
            (std::vector<std::string>{"childcare costs are negative - check model parameters",
                                      "contact TOVEK if problem persists"}));
}

TEST(UnitCosts, OwnershipThresholdsDrawsAndProbabilities) {
  CostsJob t;
  t.hp(2) = 52.0 * 10.0;  // below 10 weekly units: no owner
  t.hp(3) = 52.0 * 1e6;
  const double logit97 = std::log(0.97 / 0.03);
  const struct {
    double wealth, a, draw, U;
  } cases[] = {
      {10.0, 50.0, -1.0, 0.0},     // at the threshold: not evaluated, U = 0
      {20.0, logit97, -1.0, 1.0},  // probability 0.97 snaps to 1
      {20.0, 0.0, -1.0, 0.5},      // probability 0.5 kept
      {20.0, -5.0, 0.0, 1.0},      // draw 0: owner for any probability above 0
      {20.0, 0.0, 0.6, 0.0},       // draw above the probability
      {20.0, logit97, -1.0, 1.0},
  };
  for (const auto& c : cases) {
    t.hp(12) = c.a;  // single, age 40: the fourth band
    t.hp(13) = 0.0;
    HousingInputs in = t.unit(c.wealth);
    in.ownership_draw = c.draw;
    EXPECT_DOUBLE_EQ(t.divide(in).U, c.U) << c.wealth << " " << c.a << " " << c.draw;
  }
}

TEST(UnitCosts, DebtGivesNoEquityButMayStillOwnAndRent) {
  CostsJob t;
  t.hp(3) = 52.0 * 1e6;
  t.hp(12) = 0.0;  // probability 0.5
  t.hp(69) = 0.0;
  t.hp(68) = 50.0;  // a mortgage would be certain
  t.hp(139) = t.hp(147) = 70.0;
  t.hp(137) = t.hp(145) = 60.0;
  t.options().ExpectationOptions(13) = 2.0;
  HousingInputs in = t.unit(-10.0);
  in.isa_balance = 50.0;
  in.income_a = 100.0;
  in.borrowing_rate = 0.05;
  in.borrowing_rate_ceiling = 0.15;
  in.housing_return_factor = 1.04;
  in.wealth_share1 = 1.0;
  const HousingDivision d = t.divide(in);
  EXPECT_DOUBLE_EQ(d.U, 0.5);
  EXPECT_DOUBLE_EQ(d.V, 1.0);
  EXPECT_EQ(d.H, 0.0);
  EXPECT_EQ(d.D, 0.0);
  EXPECT_EQ(d.R, 0.0);
  EXPECT_EQ(d.M, 0.0);
  EXPECT_DOUBLE_EQ(d.W1, -10.0);
  // Debt ratio 10 / 100 against the ceiling ratio 2.
  EXPECT_DOUBLE_EQ(d.X, 0.05 + 0.10 * (0.1 / 2.0));
  EXPECT_DOUBLE_EQ(d.I1, d.X * -10.0);
  EXPECT_DOUBLE_EQ(d.rent, 60.0);  // one room, single, over the age limit of element 134
}

TEST(UnitCosts, EquityMortgageAndRentRooms) {
  CostsJob t;
  t.options().schedules.column9(t.age_idx(40)) = 0.4;
  t.hp(3) = 0.0;  // everyone with wealth owns
  t.hp(68) = 50.0;
  t.hp(99) = 2.0;  // mortgage size 2 x equity
  t.hp(131) = 0.05;
  HousingInputs in = t.unit(100.0);
  in.wealth_return_factor = 1.03;
  in.housing_return_factor = 1.02;
  HousingDivision d = t.divide(in);
  EXPECT_DOUBLE_EQ(d.U, 1.0);
  EXPECT_DOUBLE_EQ(d.V, 1.0);
  EXPECT_DOUBLE_EQ(d.H, 40.0);
  EXPECT_DOUBLE_EQ(d.W1, 60.0);
  EXPECT_DOUBLE_EQ(d.D, 80.0);
  EXPECT_DOUBLE_EQ(d.M, 4.0);
  EXPECT_NEAR(d.R, 120.0 * 0.02, 1e-12);
  EXPECT_NEAR(d.X, 0.03, 1e-15);
  EXPECT_EQ(d.rent, 0.0);

  t.hp(131) = -0.05;
  EXPECT_EQ(fatal_lines([&] { t.divide(in); }),
            (std::vector<std::string>{"mortgage costs are negative - check model parameters",
                                      "contact TOVEK if problem persists"}));

  // Rooms: 3 children without dependant ages count as aged 0 to 12:
  // truncated(1.5) + 0 + 1 = 2 rooms; equal income bounds blend as a step.
  CostsJob r;
  r.hp(2) = 52.0 * 1e6;
  r.hp(139) = 80.0, r.hp(147) = 120.0;
  HousingInputs renter = r.unit(0.0, 1.0, 3.0);
  renter.income_a = 10.0;
  EXPECT_DOUBLE_EQ(r.divide(renter).rent, 120.0);
  r.hp(142) = 0.0, r.hp(150) = 38.0;  // q = 10 / (1 + 0.9) below 38: blend
  EXPECT_NEAR(r.divide(renter).rent, 80.0 + 40.0 * (10.0 / 1.9) / 38.0, 1e-9);
  r.hp(139) = -1.0, r.hp(147) = -1.0;
  EXPECT_EQ(fatal_lines([&] { r.divide(renter); })[0],
            "rent costs are negative - check model parameters");
}

TEST(UnitCosts, OtherCommittedExpenditureBandsAndScale) {
  CostsJob t;
  for (int column = 1; column <= 7; ++column)
    t.tables().CommittedExpenditureBandFactors(t.year_idx(2020), column) = 10.0 * column;
  const struct {
    int age;
    double band;
  } cases[] = {{21, 10.0}, {25, 10.0 + 10.0 * 4.0 / 8.5}, {30, 20.5}, {45, 35.5},
               {69, 59.5}, {70, 60.0 + 10.0 * 0.5 / 5.5}, {75, 70.0}, {76, 70.0}};
  for (const auto& c : cases)
    EXPECT_NEAR(compute_other_committed_expenditure(t.job, c.age, 2020, 1.0, 0.0, t.none),
                1.5 * c.band, 1e-9)
        << c.age;
  EXPECT_NEAR(compute_other_committed_expenditure(t.job, 21, 2020, 2.0, 0.0, t.none), 20.0, 1e-12);
  DependantList kids{};
  kids[5] = 1.0;   // counted at 0.3
  kids[16] = 1.0;  // counted at 0.5
  EXPECT_NEAR(compute_other_committed_expenditure(t.job, 21, 2020, 2.0, 2.0, kids),
              (0.3 + 1.0 + 0.5 * 3.0) * 10.0, 1e-12);
}
