#pragma once
// The calculators of UK tax function 3, shared by the regimes that take its
// rules. Each reads the parameter set of the call (uk3_parameters.h) and the
// shared input block; each stops the program on an amount below -0.00001.

#include "shared_inputs.h"
#include "tax_views.h"
#include "uk/uk3_parameters.h"

namespace taxes {

// The eight-value tax record of one adult: income tax in the element of the
// highest band reached (1 = no taxable income), national insurance in 8.
struct UkTaxRecord {
  double values[8] = {};
  double& operator()(int k) { return values[k - 1]; }
  double operator()(int k) const { return values[k - 1]; }
};

// Income tax and national insurance of one adult under allowance schedule 1,
// 2 or 3; returns the total and fills the record. `savings` is the adult's
// interest, which UK tax function 4 partly deducts from taxable income.
double uk3_income_tax_and_ni(const Uk3Parameters& p, const PolicyView& policy,
                             const SharedInputBlock& in, double income, double earnings,
                             double contributions, double excess_contributions, double savings,
                             int schedule, UkTaxRecord& record,
                             double* marginal_rate = nullptr);

// Bedrooms and weekly council tax of a state; `pass` 1 counts the state's
// children when the dependant list is empty.
struct Bedrooms {
  int count = 1;
  double council_tax = 0.0;
};
Bedrooms uk3_bedrooms_and_council_tax(const Uk3Parameters& p, const SharedInputBlock& in,
                                      int adults, int children, int pass);

struct HousingBenefit {
  double housing_benefit = 0.0;
  double council_tax_benefit = 0.0;
  double eligible_rent = 0.0;
};
HousingBenefit uk3_council_tax_and_housing_benefit(const Uk3Parameters& p,
                                                   const SharedInputBlock& in, double rent,
                                                   const Bedrooms& bedrooms, double childcare,
                                                   int adults, int children, int age,
                                                   int passport, double income, int pass);

// Income support with its applicable amount (0 under the pension rules).
struct MeansTestedAward {
  double amount = 0.0;
  double applicable_amount = 0.0;
};
MeansTestedAward uk3_income_support(const Uk3Parameters& p, const SharedInputBlock& in,
                                    double premiums, double housing_cost, double income,
                                    double capital, int adults, int children, int age,
                                    int pass);
MeansTestedAward uk3_employment_support_allowance(const Uk3Parameters& p,
                                                  const SharedInputBlock& in, int adults,
                                                  int health_1, int health_2,
                                                  double carer_premium,
                                                  double disability_premium,
                                                  double housing_cost, double income,
                                                  double capital);

struct CarersAllowance {
  double allowance = 0.0;
  double carer_premium = 0.0;
};
CarersAllowance uk3_carers_allowance(const Uk3Parameters& p, const SharedInputBlock& in,
                                     int adults);

struct DisabilityAllowance {
  double allowance = 0.0;
  double tax_credit_elements = 0.0;
  double disability_premium = 0.0;
};
// The allowance of the adults and disabled children, the two tax-credit
// disability elements and the disability premium.
DisabilityAllowance uk3_disability_living_allowance(const Uk3Parameters& p,
                                                    const SharedInputBlock& in, int adults,
                                                    int health_1, int health_2);
double uk3_attendance_allowance(const Uk3Parameters& p, int adults, int health_1, int health_2);

struct TaxCredits {
  double paid = 0.0;                 // working plus child tax credit after the minimum award
  double maximum_child_credit = 0.0; // C
  double elements = 0.0;             // E: childcare and disability elements
  double childcare_element = 0.0;    // the childcare part of E
};
TaxCredits uk3_working_and_child_tax_credit(const Uk3Parameters& p, const SharedInputBlock& in,
                                            int adults, int children, int age, double income,
                                            double disability_elements);
double uk3_child_flat_benefit(const Uk3Parameters& p, int children);

// The means-tested top-up replaces the income-replacement award, tax credits
// and housing benefit from the table's first year on.
bool uk3_top_up_applies(const Uk3Parameters& p, int year);
double uk3_means_tested_top_up(const Uk3Parameters& p, const SharedInputBlock& in, int adults,
                               int children, double applicable_amount, double eligible_rent,
                               double mortgage, const TaxCredits& credits, double net_earnings,
                               double capital);

// Stops with "problem evaluating <what>" when the amount is below -0.00001.
void uk3_check_amount(double amount, const char* what);

}  // namespace taxes
