#pragma once
// The housing situation, childcare cost and other committed expenditure of a
// benefit unit, as the tax input builder needs them. All amounts weekly and
// in model-base-year prices; wealth stocks in weekly units (stock / 52).
// Reads job data only: safe on parallel threads.

#include <array>

#include "core/job.h"

// Values of the dependants by age in years, 0 to 20.
using DependantList = std::array<double, 21>;

struct HousingInputs {
  int age = 0;
  int year = 0;
  double adults = 1.0;
  double children = 0.0;
  const DependantList* dependants = nullptr;
  double wealth_share1 = 1.0;           // share of adult 1 (s1)
  double liquid_wealth = 0.0;           // weekly units; negative = debt
  double isa_balance = 0.0;             // weekly units
  double income_a = 0.0;                // the sum of the two incomes is the unit's
  double income_b = 0.0;                // earnings and pension incomes
  double wage_rate = 0.0;               // of adult 1
  double wealth_return_factor = 1.0;    // 1 + rate
  double housing_return_factor = 1.0;   // 1 + rate
  double borrowing_rate = 0.0;          // without debt
  double borrowing_rate_ceiling = 0.0;  // at the debt ceiling
  double ownership_draw = -1.0;         // 0 or more: a uniform draw; negative: keep the probability
  double mortgage_draw = 0.0;           // above 0.00001: a uniform draw; else keep the probability
};

struct HousingDivision {
  double X = 0.0;     // return on financial wealth, or the borrowing rate in debt
  double W1 = 0.0;    // financial wealth of adult 1 (weekly units)
  double W2 = 0.0;    // financial wealth of adult 2
  double U = 0.0;     // home ownership, indicator or probability
  double V = 0.0;     // mortgage given ownership, indicator or probability
  double H = 0.0;     // housing equity (weekly units)
  double D = 0.0;     // mortgage debt (weekly units)
  double R = 0.0;     // return on housing (weekly)
  double rent = 0.0;  // C_r
  double M = 0.0;     // mortgage payment (weekly)
  double I1 = 0.0;    // investment income of adult 1: X W1
  double I2 = 0.0;    // X W2
};

// Housing and wealth division.
void WEALTHDIVISION(const Job& job, const HousingInputs& in, HousingDivision& out);

// Weekly childcare cost of the unit's children aged 0 to 13 by the adults'
// employment codes.
double CHILDCARE(const Job& job, int year, double adults, double children,
                 const DependantList& dependants, double employment1, double employment2);

// Weekly other committed expenditure by age and household size.
double compute_other_committed_expenditure(const Job& job, int age, int year, double adults,
                                           double children, const DependantList& dependants);
