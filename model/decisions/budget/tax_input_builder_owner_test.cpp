// TAX_PREP for home owners with a mortgage: housing equity, the counted
// housing return, the ownership and mortgage indicators or probabilities and
// the mortgage payment in the tax input vector, and the housing amounts of
// the optional outputs, against hand values; then the vector through the
// taxes library's own checks.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "decisions/budget/tax_input_builder.h"
#include "decisions/budget/tax_interface_test_job.h"
#include "tax_vars.h"

namespace {

// A single adult aged 40 in 2020 with 100 weekly units of wealth, 40% of it
// housing equity and a mortgage of twice the equity at a 5% payment rate;
// housing returns 2%, a quarter of it counted as income; prices of 2020 in
// those of 2022 (pf = 1.1).
struct OwnerUnit : TaxInterfaceTestJob {
  std::vector<double> no_children{0.0};  // the job's one child group, empty
  std::vector<int> group_age{10};
  TaxPrepArguments in;
  std::vector<double> inputs = std::vector<double>(kTaxInputCount, -7.0);
  double committed = -1.0;
  double uncounted = -1, counted = -1, gross = -1, debt = -1, cost = -1;

  OwnerUnit() {
    JobOptions& o = options();
    o.PolicyParameters(9) = 2022;
    tables().MacroYearSeries(6)(year_idx(2020)) = 100.0;
    tables().MacroYearSeries(6)(year_idx(2022)) = 110.0;
    o.schedules.column9(age_idx(40)) = 0.4;    // housing share of wealth
    o.schedules.column10(age_idx(40)) = 0.25;  // counted share of the housing return
    OptionRecord& hp = o.HousingParameters;
    hp(3) = 0.0;    // any positive wealth owns
    hp(68) = 50.0;  // the mortgage rule of age 40: certain
    hp(99) = 2.0;   // mortgage of twice the equity
    hp(131) = 0.05;
    in.age = 40;
    in.year = 2020;
    in.pension_age = 67;
    in.adults = 1.0;
    in.liquid_wealth = 100.0;
    in.wealth_return_factor = 1.03;
    in.housing_return_factor = 1.02;
    in.child_values_a = no_children;
    in.child_values_b = no_children;
    in.child_ages = group_age;
  }
  void build() {
    TaxPrepOptional optional;
    optional.housing_return_uncounted = &uncounted;
    optional.housing_return_counted = &counted;
    optional.gross_housing_value = &gross;
    optional.mortgage_debt = &debt;
    optional.mortgage_cost = &cost;
    TAX_PREP(job, in, inputs, committed, optional);
  }
  double e(int k) const { return inputs[static_cast<std::size_t>(k - 1)]; }
};

}  // namespace

TEST(TaxInputBuilderOwner, MortgageHolderInputsAndOptionalOutputs) {
  // Equity H = 40, debt D = 2 H = 80, payment M = 0.05 D = 4, housing return
  // R = (H + D) x 0.02 = 2.4. The input vector holds the amounts of an owner
  // with a mortgage (weekly flows in tax prices, the return counted by
  // h10 = 0.25 as a yearly amount); the optional outputs weight them by U
  // and V, in model prices.
  const double pf = 1.1, H = 40.0, D = 80.0, M = 4.0, R = 2.4, h10 = 0.25;
  struct Case {
    const char* what;
    double ownership_threshold;  // HousingParameters 3
    double mortgage_logit;       // HousingParameters 68
    double U, V;
  };
  const Case cases[] = {
      {"owner with a mortgage for sure", 0.0, 50.0, 1.0, 1.0},
      // Ownership logit 0 (p = 0.5) and mortgage logit ln 1.5 (p = 0.6).
      {"owner and mortgage by probability", 52.0e6, std::log(1.5), 0.5, 0.6},
  };
  for (const Case& c : cases) {
    OwnerUnit t;
    t.options().HousingParameters(3) = c.ownership_threshold;
    t.options().HousingParameters(68) = c.mortgage_logit;
    t.build();
    EXPECT_NEAR(t.e(30), 52.0 * pf * H, 1e-9) << c.what;
    EXPECT_NEAR(t.e(31), 52.0 * pf * R * h10, 1e-9) << c.what;
    EXPECT_NEAR(t.e(32), c.U, 1e-12) << c.what;
    EXPECT_NEAR(t.e(33), c.V, 1e-12) << c.what;
    EXPECT_NEAR(t.e(40), pf * M, 1e-9) << c.what;
    EXPECT_NEAR(t.e(5), 52.0 * pf * 60.0, 1e-9) << c.what;  // the rest is financial wealth
    EXPECT_NEAR(t.uncounted, R * (1.0 - h10) * c.U, 1e-12) << c.what;
    EXPECT_NEAR(t.counted, R * h10 * c.U, 1e-12) << c.what;
    EXPECT_NEAR(t.gross, (H + D) * c.U, 1e-12) << c.what;
    EXPECT_NEAR(t.debt, D * c.U * c.V, 1e-12) << c.what;
    EXPECT_NEAR(t.cost, M * c.U * c.V, 1e-12) << c.what;
  }
}

TEST(TaxInputBuilderOwner, NoMortgageNoOwnershipLeaveTheAmountsAtZero) {
  OwnerUnit t;
  t.options().HousingParameters(68) = -50.0;  // no mortgage
  t.build();
  EXPECT_EQ(t.e(33), 0.0);
  EXPECT_EQ(t.e(40), 0.0);
  EXPECT_EQ(t.debt, 0.0);
  EXPECT_EQ(t.cost, 0.0);
  EXPECT_NEAR(t.gross, 40.0, 1e-12);  // equity alone
  EXPECT_NEAR(t.counted, 40.0 * 0.02 * 0.25, 1e-12);

  OwnerUnit renter;
  renter.in.liquid_wealth = -5.0;  // in debt: below the ownership threshold
  renter.build();
  for (int k : {30, 31, 32, 33, 40}) EXPECT_EQ(renter.e(k), 0.0) << "element " << k;
  for (double v : {renter.uncounted, renter.counted, renter.gross, renter.debt, renter.cost}) {
    EXPECT_EQ(v, 0.0);
  }
}

// The vector the builder makes passes the library's checks of counts,
// probabilities and amounts, and comes back finite.
TEST(TaxInputBuilderOwner, VectorPassesTheLibraryChecks) {
  for (double threshold : {0.0, 52.0e6}) {
    OwnerUnit t;
    t.options().HousingParameters(3) = threshold;
    t.options().HousingParameters(68) = std::log(1.5);
    t.build();
    std::vector<double> policy(184, 0.0), table(210 * 3, 0.0), outputs(20, -1.0);
    policy[8 - 1] = 2.0;  // the placeholder country: the entry's own steps only
    policy[14 - 1] = 1.0e9;
    const int age = 40, year = 2020, input_count = kTaxInputCount, parameter_count = 184,
              rows = 210, output_count = 20;
    TAX_VARS(&age, &year, &input_count, t.inputs.data(), &parameter_count, policy.data(), &rows,
             table.data(), outputs.data(), &output_count);
    for (double v : outputs) EXPECT_TRUE(std::isfinite(v));
  }
}
