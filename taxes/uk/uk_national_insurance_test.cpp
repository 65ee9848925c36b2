// Employee National Insurance is one rule in every UK tax function: the
// charge on the earnings less deducted contributions, floored at 0 as a
// whole, through the exported function as the program calls it.

#include <cmath>
#include <string>

#include "uk_test_unit.h"

namespace {

using taxes_testing::TaxCall;
using taxes_testing::uk_unit;

// Lower limit 100, upper limit 800, 12% between, 2% above; contributions
// within the relief limits deducted, no income tax.
TaxCall insured_adult(double regime, double earnings, double contributions) {
  TaxCall call = uk_unit(regime);
  call.P(23) = 1.0;
  call.x(17, 1) = 100.0;
  call.x(18, 1) = 800.0;
  call.x(19, 1) = 0.12;
  call.x(20, 1) = 0.02;
  call.in(1) = 1.0;
  call.in(3) = earnings;
  call.in(11) = contributions;
  return call;
}

TEST(UkNationalInsurance, OneFlooredRuleInEveryRegime) {
  struct Case {
    const char* what;
    double earnings, contributions, ni;
  };
  const Case cases[] = {
      // (300 - 250 - 100) x 12% = -6: no refund.
      {"contributions beyond the earnings above the lower limit", 300.0, 250.0, 0.0},
      // 700 x 12% + (1000 - 300 - 800) x 2% = 84 - 2.
      {"contributions beyond the earnings above the upper limit", 1000.0, 300.0, 82.0},
      {"below the lower limit", 99.0, 0.0, 0.0},
      {"main band", 300.0, 50.0, 18.0},
      {"upper band", 1000.0, 100.0, 86.0},
  };
  for (double regime : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) {
    for (const Case& c : cases) {
      TaxCall call = insured_adult(regime, c.earnings, c.contributions);
      call.run();
      EXPECT_NEAR(call.out(19), c.ni, 1e-9) << c.what << ", tax function " << regime;
    }
  }
}

// Contracted out, the main band is rebated; from the upper limit on without
// the deduction, tax functions 1 to 4 keep the rebate on the main band and
// 5 and 6 charge it at the full main rate.
TEST(UkNationalInsurance, RebateOfContractedOutEarnings) {
  struct Case {
    double regime, deduct, earnings, ni;
  };
  const Case cases[] = {
      {1.0, 1.0, 1000.0, 700.0 * 0.10 + 100.0 * 0.02},
      {2.0, 0.0, 1000.0, 700.0 * 0.10 + 200.0 * 0.02},
      {3.0, 0.0, 1000.0, 700.0 * 0.10 + 200.0 * 0.02},
      {4.0, 0.0, 1000.0, 700.0 * 0.10 + 200.0 * 0.02},
      {5.0, 1.0, 1000.0, 700.0 * 0.10 + 100.0 * 0.02},
      {5.0, 0.0, 1000.0, 700.0 * 0.12 + 200.0 * 0.02},
      {6.0, 0.0, 1000.0, 700.0 * 0.12 + 200.0 * 0.02},
      {6.0, 0.0, 500.0, 400.0 * 0.10},
  };
  for (const Case& c : cases) {
    TaxCall call = insured_adult(c.regime, c.earnings, 100.0);
    call.P(23) = c.deduct;
    call.in(21) = 1.0;
    call.x(100, 1) = 0.02;
    call.run();
    EXPECT_NEAR(call.out(19), c.ni, 1e-9) << "tax function " << c.regime << ", P23 " << c.deduct;
  }
}

}  // namespace

// A NaN in a money input or in a National Insurance cell is no silent NaN:
// each UK tax function stops, naming itself, the output and the cell.
TEST(UkNonFiniteOutputs, StopNamingTheRegimeAndTheFirstNonFiniteValue) {
  for (int regime = 1; regime <= 6; ++regime) {
    const std::string name = "UK tax function " + std::to_string(regime);
    TaxCall earnings = insured_adult(regime, std::nan(""), 0.0);
    EXPECT_TAX_STOP(earnings.run(), name + " computed a net income \\(output 1\\) of nan\n"
                                           "input element 3 is nan: expected a finite number")
        << name;
    TaxCall rate = insured_adult(regime, 300.0, 0.0);
    rate.x(19, 1) = std::nan("");
    EXPECT_TAX_STOP(rate.run(), name + " computed a net income \\(output 1\\) of nan\n"
                                       "row 19 of column 1 of the tax schedule table is nan")
        << name;
  }
}
