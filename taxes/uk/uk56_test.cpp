// UK tax functions 5 and 6 through TAX_VARS: hand-computed cases of each rule
// on an otherwise empty schedule table, the pass choice, the rules where the
// two functions part, and their faults.
//
// Output positions: 1 net, 2 childcare, 3 housing, 4 health-related cost,
// 5-11 benefits 1-7, 12-18 income tax by band element, 19 National
// Insurance, 20 earnings deduction.

#include <cmath>
#include <limits>
#include <string>

#include "uk_test_unit.h"

namespace {

using taxes_testing::TaxCall;
using taxes_testing::uk_unit;

constexpr double kRegimes[] = {5.0, 6.0};

TEST(Uk56IncomeTax, BandsTaperReliefAndNationalInsurance) {
  struct Case {
    const char* what;
    double earnings, within, above;
    double allowance, taper_start, taper, p21, p25, p33;
    double lel, p23, contracted_out;
    int element;  // output position of the income tax
    double tax, ni;
  };
  const double kNever = 1.0e6;
  const Case cases[] = {
      {"below the allowance", 50, 0, 0, 100, kNever, 0, 0, 0, 0, kNever, 0, 0, 12, 0, 0},
      {"band 1", 300, 0, 0, 100, kNever, 0, 0, 0, 0, kNever, 0, 0, 13, 40, 0},
      {"exactly at the first limit: band 2", 600, 0, 0, 100, kNever, 0, 0, 0, 0, kNever, 0, 0,
       14, 100, 0},
      {"band 3", 1300, 0, 0, 100, kNever, 0, 0, 0, 0, kNever, 0, 0, 15, 390, 0},
      // I = 500 at the taper start: allowance 100 kept, t = 0.5, m = 0.3, relief (0.4 - 0.3) x 10.
      {"taper starts at its limit", 510, 10, 0, 100, 500, 0.5, 0.4, 0, 0, kNever, 0, 0, 13, 79, 0},
      // Allowance fully tapered: t = 0, m = 0.2, relief (0.4 - 0.2) x 10.
      {"fully tapered allowance", 310, 10, 0, 100, 200, 1.0, 0.4, 0, 0, kNever, 0, 0, 13, 58, 0},
      // Nothing left after the allowance: 0.1 x 10 + 0.5 x 5 - 0.4 x 10 in element 1.
      {"charges only", 60, 10, 5, 100, kNever, 0, 0.4, 0.1, 0.5, kNever, 0, 0, 12, -0.5, 0},
      {"NI below the upper limit", 500, 0, 0, kNever, kNever, 0, 0, 0, 0, 100, 0, 0, 12, 0, 48},
      {"NI contracted out", 500, 0, 0, kNever, kNever, 0, 0, 0, 0, 100, 0, 1, 12, 0, 41.6},
      {"NI above the upper limit, no rebate", 1000, 0, 0, kNever, kNever, 0, 0, 0, 0, 100, 0, 1,
       12, 0, 88},
      {"NI above the upper limit, relief lowers the base", 1000, 50, 0, kNever, kNever, 0, 0, 0, 0,
       100, 1, 1, 12, 0, 75.8},
      {"NI base lowered by contributions", 500, 50, 0, kNever, kNever, 0, 0, 0, 0, 100, 1, 0, 12,
       0, 42},
      {"NI below the lower limit", 99, 0, 0, kNever, kNever, 0, 0, 0, 0, 100, 0, 0, 12, 0, 0},
  };
  for (double regime : kRegimes) {
    for (const Case& c : cases) {
      TaxCall call = uk_unit(regime);
      call.in(1) = 1.0;
      call.in(3) = c.earnings;
      call.in(11) = c.within;
      call.in(13) = c.above;
      call.x(6, 1) = c.allowance;
      call.x(7, 1) = c.taper_start;
      call.x(14, 1) = c.taper;
      call.x(9, 1) = 500;
      call.x(10, 1) = 1000;
      call.x(11, 1) = 0.2;
      call.x(12, 1) = 0.4;
      call.x(13, 1) = 0.45;
      call.x(17, 1) = c.lel;
      call.x(18, 1) = 800;
      call.x(19, 1) = 0.12;
      call.x(20, 1) = 0.02;
      call.x(100, 1) = 0.016;
      call.P(21) = c.p21;
      call.P(22) = 1.0;
      call.P(23) = c.p23;
      call.P(25) = c.p25;
      call.P(33) = c.p33;
      call.in(21) = c.contracted_out;
      const double net = call.run();
      const std::string what = std::string(c.what) + ", tax function " + std::to_string(regime);
      for (int k = 12; k <= 18; ++k) {
        EXPECT_NEAR(call.out(k), k == c.element ? c.tax : 0.0, 1e-9) << what << ", output " << k;
      }
      EXPECT_NEAR(call.out(19), c.ni, 1e-9) << what;
      EXPECT_NEAR(net, c.earnings - c.within - c.above - c.tax - c.ni, 1e-9) << what;
    }
  }
}

TEST(Uk56Carers, AllowanceTaperAndAddition) {
  struct Case {
    double earnings, allowance;
  };
  // Full 60 up to earnings of 100, tapered at 0.5, nothing from 200.
  const Case cases[] = {{0, 60}, {100, 60}, {150, 35}, {199.99, 10.005}, {200, 0}};
  for (double regime : kRegimes) {
    for (const Case& c : cases) {
      TaxCall call = uk_unit(regime);
      call.in(83) = 1.0;
      call.in(3) = c.earnings;
      call.x(191, 1) = 60;
      call.x(192, 1) = 100;
      call.x(193, 1) = 0.5;
      call.x(194, 1) = 200;
      call.x(196, 1) = 20;
      call.run();
      EXPECT_NEAR(call.out(11), c.allowance, 1e-9) << c.earnings;
      EXPECT_EQ(call.out(5), 0.0) << "the allowance is paid instead of income support";
    }
  }
}

// A carers allowance rate of 0 is a reform, not a fault: no allowance, no
// addition, and every output a number (the addition is a share of the rate).
TEST(Uk56Carers, ZeroAllowanceRateGivesZeroAddition) {
  for (double regime : kRegimes) {
    TaxCall call = uk_unit(regime);
    call.in(83) = 1.0;
    call.in(19) = 2.0;
    call.in(84) = 1.0;
    call.x(191, 1) = 0.0;
    call.x(196, 1) = 20;
    call.x(71, 1) = 100;  // couple's income support
    call.run();
    for (int k = 1; k <= 20; ++k) EXPECT_TRUE(std::isfinite(call.out(k))) << "output " << k;
    EXPECT_EQ(call.out(11), 0.0);
    EXPECT_DOUBLE_EQ(call.out(5), 100.0) << "no carer addition in the applicable amount";
  }
}

void set_disability_table(TaxCall& call) {
  call.x(156, 1) = 10, call.x(157, 1) = 2;
  call.x(158, 1) = 20, call.x(159, 1) = 4;
  call.x(160, 1) = 40, call.x(161, 1) = 6;
  call.x(163, 1) = 5, call.x(164, 1) = 3;
  call.x(165, 1) = 15, call.x(166, 1) = 5;
  for (int row = 142; row <= 155; ++row) call.x(row, 2) = 1.0;
}

TEST(Uk56Disability, ValueOfEachHealthState) {
  // Care levels from states 2, 4, 6; mobility from 3, 5; states above 6 as 6.
  const double expected[11] = {0, 0, 10, 15, 25, 35, 55, 55, 55, 55, 55};
  for (double regime : kRegimes) {
    for (int state = 1; state <= 10; ++state) {
      TaxCall call = uk_unit(regime);
      set_disability_table(call);
      call.in(87) = 0.0;
      call.in(86 + state) = 1.0;
      call.in(86) = -999;  // the health-related cost is the disability benefit
      call.run();
      EXPECT_DOUBLE_EQ(call.out(10), expected[state]) << "state " << state;
      EXPECT_DOUBLE_EQ(call.out(4), expected[state]) << "state " << state;
    }
  }
}

TEST(Uk56Disability, LevelsSharingAThresholdAreMixedByWeight) {
  for (double regime : kRegimes) {
    TaxCall call = uk_unit(regime);
    set_disability_table(call);
    call.x(159, 1) = 2;     // care levels 1 and 2 both from state 2
    call.x(143, 2) = 1.0;   // weight of care level 1, no mobility
    call.x(144, 2) = 3.0;   // weight of care level 2
    call.in(87) = 0.0;
    call.in(88) = 1.0;
    call.run();
    EXPECT_DOUBLE_EQ(call.out(10), (10 * 1 + 20 * 3) / 4.0);
  }
}

// All weights zero: no allowance, where the mix would be 0/0.
TEST(Uk56Disability, ZeroWeightsGiveNoAllowance) {
  for (double regime : kRegimes) {
    TaxCall call = uk_unit(regime);
    set_disability_table(call);
    for (int row = 142; row <= 155; ++row) call.x(row, 2) = 0.0;
    call.in(87) = 0.0;
    call.in(92) = 1.0;
    call.run();
    for (int k = 1; k <= 20; ++k) EXPECT_TRUE(std::isfinite(call.out(k))) << "output " << k;
    EXPECT_EQ(call.out(10), 0.0);
  }
}

TEST(Uk56Disability, DisabledChildAddsStateThreeAndThePremium) {
  for (double regime : kRegimes) {
    for (bool disabled_child : {false, true}) {
      TaxCall call = uk_unit(regime);
      call.x(160, 1) = 40, call.x(161, 1) = 3;  // care level 3 from state 3
      call.x(145, 2) = 1.0;
      call.x(174, 1) = 25;  // single adult's premium
      call.x(147, 1) = 1;   // employment and support allowance from state 1
      call.x(149, 1) = 0;
      call.in(62) = disabled_child ? 1.0 : 0.0;
      call.run();
      // The premium is the whole allowance of a single adult without income.
      EXPECT_DOUBLE_EQ(call.out(10), disabled_child ? 40.0 : 0.0);
      EXPECT_DOUBLE_EQ(call.out(5), disabled_child ? 25.0 : 0.0);
    }
  }
}

TEST(Uk56Attendance, AllowanceByHealthStateInThePensionPass) {
  const double expected[11] = {0, 0, 0, 30, 30, 30, 50, 50, 50, 50, 50};
  for (double regime : kRegimes) {
    for (int state = 1; state <= 10; ++state) {
      TaxCall call = uk_unit(regime);
      call.age = 70;
      call.x(181, 1) = 30, call.x(182, 1) = 3;
      call.x(183, 1) = 50, call.x(184, 1) = 6;
      call.in(87) = 0.0;
      call.in(86 + state) = 1.0;
      call.run();
      EXPECT_DOUBLE_EQ(call.out(10), expected[state]) << "state " << state;
    }
  }
}

// The childcare element through the working tax credit of a full-time
// worker without income: cost 0.8 x 100, capped at 50 for one child and
// 1000 for more, scaled by the weights within the child limit.
TEST(Uk56TaxCredits, ChildcareWeights) {
  struct Case {
    const char* what;
    double limit;  // T1[108]
    double children;
    double slots[21];
    double credit;
  };
  const Case cases[] = {
      {"children aged 1, 3 and 7 over a limit of 2", 2, 3, {0, 1, 0, 1, 0, 0, 0, 1},
       80 * 56.14 / 62.31},
      {"the same over a limit of 1", 1, 3, {0, 1, 0, 1, 0, 0, 0, 1}, 80 * 28.07 / 62.31},
      {"two children within the limit", 2, 2, {0, 1, 0, 1}, 80},
      {"one child: the lower cap", 2, 1, {0, 0, 0, 1}, 50},
      {"no child slots, three children", 2, 3, {}, 80},
      {"no slot above 0.5", 1, 2, {0.4, 0.4, 0.4, 0.4, 0.4}, 80},
  };
  for (double regime : kRegimes) {
    for (const Case& c : cases) {
      TaxCall call = uk_unit(regime);
      call.in(1) = 1.0;
      call.in(20) = c.children;
      for (int age = 0; age <= 20; ++age) call.in(41 + age) = c.slots[age];
      call.in(38) = 100;
      call.x(28, 1) = 0.8;
      call.x(26, 1) = 50;
      call.x(27, 1) = 1000;
      call.x(108, 1) = c.limit;
      call.run();
      EXPECT_TRUE(std::isfinite(call.out(1))) << c.what;
      EXPECT_NEAR(call.out(6), c.credit, 1e-9) << c.what;
      EXPECT_DOUBLE_EQ(call.out(2), 100.0) << c.what;
    }
  }
}

TEST(Uk56TaxCredits, WorkingAndChildTaxCreditTapers) {
  struct Case {
    const char* what;
    double employment, earnings, children;
    double credits;
  };
  // Maximum 30, + 10 with children, + 5 in full time; taper 0.5 above 100;
  // child tax credit 20 + 15 per child, withdrawn after the working credit.
  const Case cases[] = {
      {"full time below the threshold", 1, 80, 0, 35},
      {"full time tapered", 1, 120, 0, 25},
      {"working credit exhausted, child credit tapered", 1, 200, 1, 35 + 45 - 50},
      {"part time with children", 2, 80, 2, 30 + 10 + 50},
      {"not working: child credit only, below its threshold", 0, 0, 1, 35},
  };
  for (double regime : kRegimes) {
    for (const Case& c : cases) {
      TaxCall call = uk_unit(regime);
      call.in(22) = 1.0;
      call.in(1) = c.employment;
      call.in(3) = c.earnings;
      call.in(20) = c.children;
      call.x(23, 1) = 30, call.x(24, 1) = 10, call.x(25, 1) = 5;
      call.x(29, 1) = 100, call.x(30, 1) = 0.5, call.x(31, 1) = 1e6;
      call.x(36, 1) = 20, call.x(38, 1) = 15, call.x(109, 1) = 10;
      call.x(39, 1) = 150, call.x(40, 1) = 0.5, call.x(41, 1) = 1e6;
      call.run();
      EXPECT_NEAR(call.out(6), c.credits, 1e-9) << c.what;
    }
  }
}

TEST(Uk56Housing, BedroomsAndCouncilTax) {
  struct Case {
    const char* what;
    double children;
    int slot_ages[4];  // -1: none
    double council_tax;
  };
  const Case cases[] = {
      {"one child aged 5", 1, {5, -1, -1, -1}, 10},
      {"children aged 5 and 8", 2, {5, 8, -1, -1}, 20},
      {"one child aged 14", 1, {14, -1, -1, -1}, 20},
      {"no child slots, two children", 2, {-1, -1, -1, -1}, 20},
      {"no children", 0, {-1, -1, -1, -1}, 10},
      {"four teenagers: the table's last row", 4, {14, 15, 16, 17}, 40},
  };
  for (double regime : kRegimes) {
    for (const Case& c : cases) {
      TaxCall call = uk_unit(regime);
      call.in(20) = c.children;
      for (int age : c.slot_ages) {
        if (age >= 0) call.in(41 + age) += 1.0;
      }
      call.x(81, 1) = 10, call.x(87, 1) = 20, call.x(93, 1) = 30, call.x(97, 1) = 40;
      call.run();
      // No council tax benefit (switched off): the unit pays its council tax.
      EXPECT_DOUBLE_EQ(call.out(8), -c.council_tax) << c.what;
    }
  }
}

void set_renting_single(TaxCall& call) {
  call.in(35) = 1.0;  // rent paid
  call.in(39) = 80;
  call.x(80, 1) = 70;   // maximum rent of one bedroom
  call.x(45, 1) = 100;  // single adult's allowance
  call.x(56, 1) = 0.65;
}

TEST(Uk56Housing, HousingBenefitTaperMinimumAndAge) {
  struct Case {
    const char* what;
    double income, minimum, minimum_age;
    double benefit;
  };
  const Case cases[] = {
      {"income below the applicable amount", 90, 0, 0, 70},
      {"income equal to it: tapered by nothing", 100, 0, 0, 70},
      {"income above it", 110, 0, 0, 63.5},
      {"below the minimum award", 110, 65, 0, 0},
      {"below the minimum age", 90, 0, 41, 0},
      {"at the minimum age", 90, 0, 40, 70},
  };
  for (double regime : kRegimes) {
    for (const Case& c : cases) {
      TaxCall call = uk_unit(regime);
      set_renting_single(call);
      call.in(3) = c.income;
      call.x(60, 1) = c.minimum;
      call.x(112, 1) = c.minimum_age;
      call.run();
      EXPECT_NEAR(call.out(9), c.benefit, 1e-9) << c.what;
      EXPECT_DOUBLE_EQ(call.out(3), 80) << c.what;
    }
  }
}

TEST(Uk56Cap, ExcessTakenFromTheFirstComponents) {
  for (double regime : kRegimes) {
    for (bool exempt_carer : {false, true}) {
      TaxCall call = uk_unit(regime);
      call.x(69, 1) = 100;  // income support 100
      call.x(156, 1) = 50, call.x(157, 1) = 1, call.x(143, 2) = 1;  // disability 50
      call.x(111, 1) = 120;
      if (exempt_carer) {
        // A paid carers allowance lifts the cap when row 198 says so.
        call.x(198, 1) = 1;
        call.in(83) = 1;
        call.x(191, 1) = 200, call.x(194, 1) = 1;
        call.in(3) = 0.5;
      }
      call.run();
      if (exempt_carer) {
        EXPECT_DOUBLE_EQ(call.out(11), 200);
        EXPECT_DOUBLE_EQ(call.out(10), 50);
      } else {
        EXPECT_DOUBLE_EQ(call.out(5), 70);
        EXPECT_DOUBLE_EQ(call.out(10), 50);
      }
    }
  }
}

TEST(Uk56States, MixturesOfAdultsChildrenAndHealth) {
  struct Case {
    const char* what;
    double adults, children, health_1, health_5;
    double support, child_benefit, disability;
  };
  const Case cases[] = {
      {"a quarter of a second adult", 1.25, 0, 1, 0, 0.75 * 100 + 0.25 * 160, 0, 0},
      {"within 1e-4 of one adult", 1.00003, 0, 1, 0, 100, 0, 0},
      {"two and a half children", 1, 2.5, 1, 0, 100, 0.5 * 30 + 0.5 * 40, 0},
      {"no children", 1, 0, 1, 0, 100, 0, 0},
      {"health state at 0.01 dropped", 1, 0, 0.99, 0.01, 100, 0, 0},
      {"health state above 0.01 kept", 1, 0, 0.98, 0.02, 100, 0, 0.02 * 35},
  };
  for (double regime : kRegimes) {
    for (const Case& c : cases) {
      TaxCall call = uk_unit(regime);
      set_disability_table(call);
      call.in(19) = c.adults;
      call.in(20) = c.children;
      call.in(87) = c.health_1;
      call.in(91) = c.health_5;
      call.x(69, 1) = 100, call.x(70, 1) = 100, call.x(71, 1) = 160;
      call.x(64, 1) = 20, call.x(65, 1) = 10;
      call.run();
      EXPECT_NEAR(call.out(5), c.support, 1e-9) << c.what;
      EXPECT_NEAR(call.out(7), c.child_benefit, 1e-9) << c.what;
      EXPECT_NEAR(call.out(10), c.disability, 1e-9) << c.what;
    }
  }
}

TEST(Uk56States, TakeUpDrawAndSecondProbability) {
  struct Case {
    const char* what;
    double draw, second;
    double support, housing_benefit, housing_cost;
  };
  // d = 0.6 for this unit; rent 50 fully covered when paid.
  const Case cases[] = {
      {"taken up, rescaled draw 0.5 below 0.6: rent paid", 0.3, 0.6, 100, 50, 50},
      {"taken up, rescaled draw 0.5 not below 0.4: no rent", 0.3, 0.4, 100, 0, 0},
      {"not taken up, draw (0.7 - 0.6) / 0.4 = 0.25 below 0.3", 0.7, 0.3, 0, 0, 50},
      {"no draw: probabilities as weights", -1, 0.5, 60, 0.5 * 50 * 0.5 * 0.6, 25},
  };
  for (double regime : kRegimes) {
    for (const Case& c : cases) {
      TaxCall call = uk_unit(regime);
      call.P(175) = 0.6;
      call.in(34) = c.draw;
      call.in(35) = c.second;
      call.in(39) = 50;
      call.x(80, 1) = 50;
      call.x(45, 1) = 1000;
      call.x(69, 1) = 100;
      call.run();
      EXPECT_NEAR(call.out(5), c.support, 1e-9) << c.what;
      EXPECT_NEAR(call.out(9), c.housing_benefit, 1e-9) << c.what;
      EXPECT_NEAR(call.out(3), c.housing_cost, 1e-9) << c.what;
    }
  }
}

TEST(Uk56Passes, PensionPassOnlyFromTheAgeLimit) {
  for (double regime : kRegimes) {
    TaxCall call = uk_unit(regime);
    call.age = 70;
    call.in(3) = 200;
    call.x(17, 1) = 100, call.x(19, 1) = 0.1;  // NI would be 10 outside this pass
    call.x(6, 3) = 100;
    call.x(7, 3) = 1e6;
    call.x(11, 1) = 0.2;
    call.x(14, 3) = 150;  // state pension of one adult
    call.x(51, 3) = 52;   // winter payment of 1 a week
    const double net = call.run();
    EXPECT_DOUBLE_EQ(call.out(5), 151);
    EXPECT_DOUBLE_EQ(call.out(13), 0.2 * (200 + 150 - 100));
    EXPECT_EQ(call.out(19), 0.0);
    EXPECT_DOUBLE_EQ(net, 1 + (350 - 50));
  }
}

// Age 64, below the age limit 66 and past the second-pass age 63.
TaxCall better_off_candidate(double regime) {
  TaxCall call = taxes_testing::uk_unit_past_second_pass_age(regime);
  call.x(69, 1) = 100;
  call.in(38) = 10;
  return call;
}

TEST(Uk56Passes, BetterOffPassStandsUnlessTheMainPassIsStrictlyBetter) {
  struct Case {
    const char* what;
    double employment, better_off_amount;
    double support, childcare;
  };
  const Case cases[] = {
      {"better off", 0, 120, 120, 0},
      {"worse off: main pass restored", 0, 80, 100, 10},
      {"a tie keeps the better-off pass", 0, 100, 100, 0},
      {"someone in work: no better-off pass", 1, 120, 100, 10},
  };
  for (double regime : kRegimes) {
    for (const Case& c : cases) {
      TaxCall call = better_off_candidate(regime);
      call.in(1) = c.employment;
      call.x(12, 2) = c.better_off_amount;
      call.run();
      EXPECT_DOUBLE_EQ(call.out(5), c.support) << c.what;
      EXPECT_DOUBLE_EQ(call.out(2), c.childcare) << c.what;
    }
  }
}

// The pension-age schedules decide whether the better-off pass runs for the
// unit aged 64 in 2020 with nobody in work. A step (year row, age row) holds
// when the unit has reached the step's age by the step's year, for the last
// three steps a year earlier; the first step that holds gives the pension age.
// The better-off amount 120 beats the main pass's 100.
TaxCall pension_age_candidate(double regime) {
  TaxCall call = better_off_candidate(regime);
  call.x(12, 2) = 120;
  call.x(84, 2) = 999;  // schedule A's default: never
  return call;
}

TEST(Uk56Passes, PensionAgeSchedulesStepByStep) {
  struct Step {
    int year_row, age_row, offset;
  };
  const Step kStepsA[6] = {{76, 77, 0}, {74, 75, 0}, {72, 73, 0},
                           {79, 70, 1}, {81, 80, 1}, {83, 82, 1}};
  const Step kStepsB[6] = {{96, 97, 0}, {94, 95, 0}, {92, 93, 0},
                           {99, 90, 1}, {101, 100, 1}, {103, 102, 1}};
  struct Case {
    const char* what;
    int years_short;  // how far the unit is from reaching the step's age of 60
    double support;   // 120 after the better-off pass, 100 after the main pass
  };
  const Case cases[] = {
      {"reached exactly", 0, 120},
      {"a year short", 1, 100},
  };
  for (double regime : kRegimes) {
    for (int schedule = 0; schedule < 2; ++schedule) {
      const Step* steps = schedule == 0 ? kStepsA : kStepsB;
      for (int step = 0; step < 6; ++step) {
        for (const Case& c : cases) {
          TaxCall call = pension_age_candidate(regime);
          if (schedule == 1) {
            call.x(1, 2) = 0;
            call.x(2, 2) = 1;
            call.x(105, 2) = 2021;  // schedule B holds before 2021
            call.x(104, 2) = 999;
            for (const Step& other : kStepsB) call.x(other.age_row, 2) = 999;
            call.x(19, 3) = 120;  // past schedule B's age the pass pays the guarantee credit
          }
          const Step& s = steps[step];
          call.x(s.age_row, 2) = 60;
          // 64 - 2020 >= 60 - step year + offset: holds for step year 2016 + offset.
          call.x(s.year_row, 2) = 2016 + s.offset - c.years_short;
          call.run();
          EXPECT_DOUBLE_EQ(call.out(5), c.support)
              << c.what << ", schedule " << (schedule == 0 ? "A" : "B") << " step " << step + 1
              << ", regime " << regime;
        }
      }
    }
    // The first step that holds decides, even at an age the unit has not reached.
    TaxCall call = pension_age_candidate(regime);
    call.x(77, 2) = 70;
    call.x(76, 2) = 2026;  // holds: 64 - 2020 >= 70 - 2026
    call.x(75, 2) = 60;
    call.x(74, 2) = 2016;
    call.run();
    EXPECT_DOUBLE_EQ(call.out(5), 100) << "regime " << regime;
    // Schedule B from its last year on: never.
    TaxCall late = pension_age_candidate(regime);
    late.x(1, 2) = 0;
    late.x(2, 2) = 1;
    late.x(105, 2) = 2020;
    late.x(104, 2) = 60;
    late.run();
    EXPECT_DOUBLE_EQ(late.out(5), 100) << "regime " << regime;
  }
}

TEST(Uk56IntegratedCredit, ReplacesTaxCreditsAndHousingBenefit) {
  for (double regime : kRegimes) {
    for (double from_year : {2000.0, 2021.0}) {
      TaxCall call = uk_unit(regime);
      call.x(119, 1) = 1;
      call.x(120, 1) = from_year;
      call.x(69, 1) = 100;
      call.in(35) = 1;
      call.in(39) = 50;
      call.x(80, 1) = 50;
      call.x(45, 1) = 1000;
      call.x(23, 1) = 30;  // a working tax credit the unit would get in full-time work
      call.in(1) = 1;
      call.P(21) = 0;
      call.run();
      const bool in_force = from_year <= call.year;
      // Income support 100 + eligible rent 50 under the credit.
      EXPECT_DOUBLE_EQ(call.out(5), in_force ? 150 : 100);
      EXPECT_DOUBLE_EQ(call.out(6), in_force ? 0 : 30);
      EXPECT_DOUBLE_EQ(call.out(9), in_force ? 0 : 50);
    }
  }
}

TEST(Uk56Final, DeductionPensionShareResidualAndSmallNegativeCosts) {
  for (double regime : kRegimes) {
    for (double threshold : {0.0, 1000.0}) {
      TaxCall call = uk_unit(regime);
      call.in(3) = 100;
      call.in(15) = 50;
      call.P(47) = 0.6;
      call.P(49) = 200;
      call.P(66) = 0.1;
      call.P(14) = threshold;
      call.in(23) = 5;
      call.in(111) = 1.2;
      call.in(86) = -0.000005;
      const double net = call.run();
      // 100 + 0.6 x 50 taxed at 0, less 10, plus the untaxed 20, plus 5 x 1.2.
      EXPECT_DOUBLE_EQ(net, 130 - 10 + 20 + (threshold < 140 ? 6 : 0));
      EXPECT_DOUBLE_EQ(call.out(20), 10);
      EXPECT_EQ(call.out(4), 0.0);
    }
  }
}

TEST(Uk56Faults, FatalStops) {
  struct Case {
    const char* what;
    void (*change)(TaxCall&);
    const char* pattern;
  };
  const Case cases[] = {
      {"118 inputs", [](TaxCall& c) { c.input_count = 118; },
       "tax routine expects to receive 116 inputs but received fewer than this number\n"
       "please check the consistency between the tax routine and model variant\n"
       "received 118 input elements; expected 119\n"
       "press enter to exit"},
      {"120 inputs", [](TaxCall& c) { c.input_count = 120; },
       "received more than this number\n"
       "please check the consistency between the tax routine and model variant\n"
       "received 120 input elements; expected 119\n"},
      {"adult 1's health sums to 1.00002", [](TaxCall& c) { c.in(88) = 0.00002; },
       "problem with health states loaded into tax module for 1st adult\npress enter to exit"},
      {"adult 1's health NaN",
       [](TaxCall& c) { c.in(88) = std::numeric_limits<double>::quiet_NaN(); },
       "health state 2 of the 1st adult in input element 88 of nan"},
      {"a single adult without adult 2's health", [](TaxCall& c) { c.in(97) = 0.0; },
       "problem with health states loaded into tax module for 2nd adult"},
      {"adults NaN", [](TaxCall& c) { c.in(19) = std::numeric_limits<double>::quiet_NaN(); },
       "tax routine received a number of adults in input element 19 of nan\n"
       "expected a number from 1 to 2\npress enter to exit"},
      {"negative rent",
       [](TaxCall& c) {
         c.in(35) = 1, c.in(39) = -1, c.x(80, 1) = 50, c.x(45, 1) = 10;
       },
       "problem evaluating housing benefit\npress enter to exit"},
      {"negative council tax",
       [](TaxCall& c) { c.x(81, 1) = -1, c.x(51, 1) = 1, c.x(45, 1) = 10; },
       "problem evaluating council tax benefit"},
      {"health cost -0.00002", [](TaxCall& c) { c.in(86) = -0.00002; },
       "Non-discretionary costs are negative\ncheck tax parameters or associated code\n"
       "Press Enter to terminate"},
      {"childcare cost NaN",
       [](TaxCall& c) { c.in(38) = std::numeric_limits<double>::quiet_NaN(); },
       "computed a net income \\(output 1\\) of nan\ninput element 38 is nan"},
      {"short schedule table", [](TaxCall& c) { c.table_rows = 150; },
       "tax schedule table but received 150 rows"},
  };
  for (double regime : kRegimes) {
    for (const Case& c : cases) {
      TaxCall call = uk_unit(regime);
      c.change(call);
      EXPECT_TAX_STOP(call.run(), c.pattern) << c.what << ", tax function " << regime;
    }
  }
}

// Where tax function 6 parts from 5: the truncated minimum age of housing
// support and the children state the better-off and pension passes see.
TEST(Uk56Differences, TruncatedAgeAndChildrenOfTheLaterPasses) {
  struct Case {
    const char* what;
    void (*set)(TaxCall&);
    int output;
    double uk5, uk6;
  };
  const Case cases[] = {
      {"minimum age 24.6 at age 24",
       [](TaxCall& c) {
         set_renting_single(c);
         c.age = 24;
         c.x(112, 1) = 24.6;
       },
       9, 0, 70},
      {"better-off cap of a single adult, children 1.4",
       [](TaxCall& c) {
         c.x(69, 1) = 0;
         c.x(12, 2) = 100;
         c.x(110, 1) = 1000, c.x(111, 1) = 50;
         c.in(20) = 1.4;
       },
       5, 50, 100},
      {"better-off cap of a single adult, children 0.6",
       [](TaxCall& c) {
         c.x(69, 1) = 0;
         c.x(12, 2) = 100;
         c.x(110, 1) = 1000, c.x(111, 1) = 50;
         c.in(20) = 0.6;
       },
       5, 50, 50},
      // Allowance 50, plus 20 x 1 + 10 for the child under 6: income 70 tapered or not.
      {"better-off housing allowances with children 1.4",
       [](TaxCall& c) {
         c.x(69, 1) = 0;
         c.x(12, 2) = 100;
         c.in(20) = 1.4;
         c.in(3) = 70;
         c.in(35) = 1, c.in(39) = 100, c.x(80, 1) = 100;
         c.x(16, 2) = 50, c.x(18, 2) = 20, c.x(19, 2) = 10, c.x(56, 1) = 0.5;
       },
       9, 90, 100},
      {"pension pass childcare disregard",
       [](TaxCall& c) {
         c.age = 70;
         c.in(38) = 50;
         c.in(3) = 80;
         c.in(35) = 1, c.in(39) = 100, c.x(80, 1) = 100;
         c.x(29, 3) = 50, c.x(26, 1) = 20, c.x(56, 1) = 0.5;
       },
       9, 85, 95},
      {"pension pass lone-parent premium",
       [](TaxCall& c) {
         c.age = 70;
         c.in(20) = 2;
         c.in(3) = 80;
         c.in(35) = 1, c.in(39) = 100, c.x(80, 1) = 100, c.x(86, 1) = 100;
         c.x(29, 3) = 50, c.x(54, 1) = 15, c.x(52, 1) = 5, c.x(56, 1) = 0.5;
       },
       9, 87.5, 92.5},
  };
  for (const Case& c : cases) {
    for (double regime : kRegimes) {
      TaxCall call = better_off_candidate(regime);
      call.in(38) = 0;
      c.set(call);
      call.run();
      EXPECT_NEAR(call.out(c.output), regime == 5.0 ? c.uk5 : c.uk6, 1e-9)
          << c.what << ", tax function " << regime;
    }
  }
}

}  // namespace

// One tolerance for the health-state sums in every UK tax function: the
// entry point's, 0.00001 taken as written.
TEST(UkHealthStates, OneSumToleranceInEveryRegime) {
  for (double regime : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) {
    TaxCall passes = uk_unit(regime);
    passes.in(87) = 1.00001;
    passes.run();
    EXPECT_TRUE(std::isfinite(passes.out(1))) << "tax function " << regime;
    TaxCall stops = uk_unit(regime);
    stops.in(87) = 1.0000101;
    EXPECT_TAX_STOP(stops.run(), "problem with health states loaded into tax module for 1st adult")
        << "tax function " << regime;
  }
}
