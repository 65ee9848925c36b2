/*
 * Turns the schedule and policy tables of a call into ready values, then charges one adult's tax
 * from them. The setup must run first: it copies the uprating factors out of the shared block,
 * picks the two pass ages by birth cohort, and fills the rates and the pension amounts grown to
 * the year. The tax function takes that result unchanged, scales the money limits by p as it reads
 * them, and writes to the caller's record. The setup also changes the shared block, so its effect
 * outlasts the returned struct.
 */
#include "uk2_parameters.h"

#include <cmath>

#include "uk/uk_national_insurance.h"

namespace taxes::uk2 {
namespace {

// The age of a pension-age schedule: (year row, age row, offset) triples of
// column 2, the first that the cohort has reached and whose age is not 999.
int schedule_age(const Uk2Parameters& par, int cohort, const int (&steps)[6][3],
                 int default_row) {
  // The order of the steps decides the result, since the first match returns. Cohort 1950 is 66 in
  // step year 2016, so a step age of 66 with offset 0 matches; with offset 1 the test is 65 >= 66
  // and the search goes on to the next row.
  for (const auto& step : steps) {
    const int step_year = round_code(par.c2(step[0]), "a pension-age year of the tax schedule table");
    const int step_age = round_code(par.c2(step[1]), "a pension age of the tax schedule table");
    if (step_age != 999 && step_year - cohort - step[2] >= step_age) return step_age;
  }
  return round_code(par.c2(default_row), "a pension age of the tax schedule table");
}

}  // namespace

Uk2Parameters uk2_parameter_setup(int age, int year, int table_rows, const double* table,
                                  int parameter_count, const double* parameters,
                                  SharedInputBlock& block) {
  Uk2Parameters par{ScheduleView{table, table_rows}, PolicyView{parameters, parameter_count}};
  par.p = block.e[109];
  par.w = block.e[111];
  par.h = block.e[112];
  // Scales the caller's block itself, so a second setup on the same block would uprate the element
  // twice.
  block.e[23] *= block.e[111];

  const int cohort = year - age;
  static constexpr int kSecondPass[6][3] = {{76, 77, 0}, {74, 75, 0}, {72, 73, 0},
                                            {79, 70, 1}, {81, 80, 1}, {83, 82, 1}};
  static constexpr int kPensionCredit[6][3] = {{96, 97, 0}, {94, 95, 0},   {92, 93, 0},
                                               {99, 90, 1}, {101, 100, 1}, {103, 102, 1}};
  // With the switch off the age stays at its default of 999.
  if (par.c2(1) > 0.5) par.second_pass_age = schedule_age(par, cohort, kSecondPass, 84);
  if (par.c2(2) > 0.5 && year < round_code(par.c2(105), "a closing year of the tax schedule table")) {
    par.pension_credit_age = schedule_age(par, cohort, kPensionCredit, 104);
  }

  const int rate_rows[7] = {0, 11, 12, 13, 105, 106, 107};
  for (int band = 1; band <= 6; ++band) {
    double rate = par.c1(rate_rows[band]) + par.policy(67);
    // The shift by policy 67 can push a rate below zero; it is cut to 0 unless policy 68 is
    // switched on.
    if (par.policy(68) < 0.5 && rate < 0.0) rate = 0.0;
    par.rate[band] = rate;
  }

  const double years = year - par.policy(9);
  const double g_a = std::pow(1.0 + par.c3(36), years);
  const double g1 = std::pow(1.0 + par.c3(34), years);
  const double g2 = std::pow(1.0 + par.c3(35), years);
  par.state_pension_single = (par.c3(14) + block.e[115]) * g_a;
  par.state_pension_couple = (par.c3(15) + block.e[116]) * g_a;
  par.guarantee_single = par.c3(19) * g1;
  // The gap between guarantee and threshold grows by its own factor. Guarantee 200, threshold 150,
  // g1 = 1.1 and g2 = 1 give 220 - 50 = 170.
  par.threshold_single = par.c3(19) * g1 - (par.c3(19) - par.c3(20)) * g2;
  par.guarantee_couple = par.c3(22) * g1;
  par.threshold_couple = par.c3(22) * g1 - (par.c3(22) - par.c3(23)) * g2;
  return par;
}

Uk2Tax uk2_income_tax_and_ni(const Uk2Parameters& par, const SharedInputBlock& block,
                             double taxable, double earnings, double within, double above,
                             int schedule, double (&record)[9]) {
  for (double& e : record) e = 0.0;
  const double p = par.p;
  const double allowance = (schedule == 1 ? par.c1(6) : schedule == 2 ? par.c2(6) : par.c3(6)) * p;
  // Band limits are income levels, not amounts above the allowance.
  const double limit[6] = {allowance,      par.c1(9) * p,   par.c1(10) * p,
                           par.c1(102) * p, par.c1(103) * p, par.c1(104) * p};
  const double relief_low = par.policy(21), relief_high = par.policy(22);
  // Charged before any band is looked up, so tax can arise below the allowance too.
  double g = par.policy(25) * within + par.policy(33) * above;
  Uk2Tax out;
  int element = 1;
  if (taxable < allowance) {
    if (relief_low > 0.0) {
      g -= relief_low * within;
    } else if (relief_high < 0.0) {
      g += -relief_high * within;
    }
  } else {
    int band = 6;
    for (int k = 1; k <= 5; ++k) {
      // The strict test puts an income exactly at a limit into the band above it.
      if (taxable < limit[k]) {
        band = k;
        break;
      }
    }
    // Full bands first, then the part in the band reached. Allowance 100, limits 500 and 1000,
    // rates 0.2, 0.4 and 0.45: 1200 pays 80 + 200 + 90 = 370.
    for (int k = 1; k < band; ++k) g += (limit[k] - limit[k - 1]) * par.rate[k];
    g += (taxable - limit[band - 1]) * par.rate[band];
    out.marginal = par.rate[band];
    // Adjusts the relief on `within` to lie between the two policy rates: a band rate of 0.2 with
    // a floor of 0.3 takes a further 0.1 of it off the tax.
    if (out.marginal < relief_low) {
      g -= (relief_low - out.marginal) * within;
    } else if (out.marginal > relief_high) {
      g += (out.marginal - relief_high) * within;
    }
    element = band + 1;
  }
  record[element] += g;

  double ni = 0.0;
  // Schedule 3 pays no National Insurance, so its element 8 stays at the cleared 0.
  if (schedule != 3) {
    NationalInsuranceRules rules;
    rules.lower = par.c1(17) * p;
    rules.upper = par.c1(18) * p;
    rules.main_rate = par.c1(19);
    rules.upper_rate = par.c1(20);
    rules.rebate = par.c1(100);
    rules.deduct_contributions = par.policy(23) > 0.5;
    ni = employee_national_insurance(rules, earnings, within, block.ni_rebate_switch != 0);
    record[8] += ni;
  }
  out.total = g + ni;
  return out;
}

}  // namespace taxes::uk2
