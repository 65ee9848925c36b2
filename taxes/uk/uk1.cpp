// UK tax function 1: take-up, the adult and child states, the working-age,
// pension-credit and pension-age passes with their benefit rules, and the
// better-off comparison between the first two.

#include <algorithm>
#include <cmath>

#include "mixture_states.h"
#include "regimes.h"
#include "taxable_pension_share.h"
#include "uk/uk1_parameters.h"
#include "uk/uk3_driver.h"
#include "uk/uk3_parameters.h"
#include "uk/uk3_rules.h"

namespace taxes {

namespace {

// The numeric values matter: state_quantities passes them to the tax routine as the schedule
// number, so renumbering a pass would change its tax.
enum class Uk1Pass { kWorkingAge = 1, kPensionCredit = 2, kPensionAge = 3 };

// Both factors are 0 or 1 after a draw, or probabilities when there is no draw. Awards are
// multiplied by them, so one formula gives the actual or the expected amount.
struct TakeUp {
  double F1 = 0.0;  // the unit's benefits
  double F2 = 0.0;  // housing and council tax benefit
};

// Each decision uses the draw and rescales what it leaves to a fresh uniform
// for the next; the rescaled draw is left in the shared input block.
TakeUp draw_take_up(SharedInputBlock& in, double N) {
  TakeUp t;
  // A reference, so the rescaling below changes the shared block itself. A second call for the
  // same unit would start from the changed draw and could decide differently.
  double& u = in.e[34];
  const double q = in.e[35];
  // A negative draw means no random decision: the probabilities themselves become the factors and
  // the draw stays as it is.
  if (u < 0.0) {
    t.F1 = N;
    t.F2 = q;
    return t;
  }
  if (u < N) {
    t.F1 = 1.0;
    // With N = 0.6 a draw of 0.3 is a take-up and becomes 0.5; a draw of 0.8 is not and becomes
    // (0.8 - 0.6) / 0.4 = 0.5. N cannot be 0 here, since u is at least 0 and below N.
    u = u / N;
  } else if (N < 1.0) {
    // The test on N keeps a probability of 1 from dividing by zero.
    u = (u - N) / (1.0 - N);
  }
  if (u < q) {
    t.F2 = 1.0;
    u = u / q;
  } else if (q < 1.0) {
    u = (u - q) / (1.0 - q);
  }
  return t;
}

// The pointers are borrowed, and the policy view is a local of uk1_tax_benefit_unit, so a unit
// must not outlive that call.
struct Uk1Unit {
  int age = 0;
  int year = 0;
  const PolicyView* policy = nullptr;
  const Uk3Parameters* tax = nullptr;
  const Uk1Parameters* p = nullptr;
  const SharedInputBlock* in = nullptr;
  // Y and Z belong to the first and second adult, after contributions and before the state
  // pension, which state_quantities adds to Y.
  double Y = 0.0, Z = 0.0;  // taxable incomes
  TakeUp take_up;
};

// Weighted sums over the states of a pass; they start at zero because accumulate only adds.
struct Uk1Results {
  double net_income = 0.0;
  double childcare_cost = 0.0;
  double housing_cost = 0.0;
  BenefitVector benefits;
  UkTaxRecord taxes;
};

// The quantities of one state that every pass's rules start from.
struct Uk1State {
  int adults = 1;
  int children = 0;
  double IA = 0.0;  // income after tax, with contributions and element 29
  double EN = 0.0;  // net earnings
  double NR = 1.0;  // net rate
  UkTaxRecord taxes;
};

// Runs the tax routine once per adult and combines the results. With one adult the second record
// and rate stay at zero, so the summing below needs no separate case.
Uk1State state_quantities(const Uk1Unit& unit, int adults, int children, Uk1Pass pass,
                          double state_pension) {
  const SharedInputBlock& in = *unit.in;
  const int schedule = static_cast<int>(pass);
  Uk1State s;
  s.adults = adults;
  s.children = children;
  UkTaxRecord record_1, record_2;
  double m1 = 0.0, m2 = 0.0;
  // The state pension goes in whole with the first adult, also when it is the amount for a couple.
  const double I1 = unit.Y + state_pension;
  const double T1 = uk3_income_tax_and_ni(*unit.tax, *unit.policy, in, I1, in.e[3], in.e[11],
                                          in.e[13], 0.0, schedule, record_1, &m1);
  // Y was formed net of element 11, so it is added back here; net_income_of takes it and element
  // 29 out again after the means tests.
  s.IA = I1 + in.e[11] - T1 + in.e[29];
  s.EN = in.e[3] - T1 - 0.5 * in.e[11];
  s.NR = 1.0 - m1;
  if (adults == 2) {
    const double T2 = uk3_income_tax_and_ni(*unit.tax, *unit.policy, in, unit.Z, in.e[4],
                                            in.e[12], in.e[14], 0.0, schedule, record_2, &m2);
    s.IA += unit.Z + in.e[12] - T2;
    s.EN += in.e[4] - T2 - 0.5 * in.e[12];
    // The couple's net rate is weighted by element 10. With rates of 0.4 and 0.2 and a weight of
    // 0.75 it is 0.6 x 0.75 + 0.8 x 0.25 = 0.65.
    s.NR = (1.0 - m1) * in.e[10] + (1.0 - m2) * (1.0 - in.e[10]);
  }
  for (int k = 1; k <= 8; ++k) s.taxes(k) = record_1(k) + record_2(k);
  return s;
}

// Turns capital above the disregard into weekly income, zero at or below it: (16000 - 6000) x
// 0.052 / 52 = 10.
double tariff_income(double capital, double disregard, double yearly_rate) {
  return std::max(0.0, (capital - disregard) * yearly_rate / 52.0);
}

// The table ends at two children, so larger families use its last entry; the same cap applies to
// council tax.
double rent(const Uk1Parameters& p, int children) { return p.R[std::min(children, 2)]; }
double council_tax(const Uk1Parameters& p, int adults, int children) {
  return p.CT[std::min(children, 2)][adults == 2 ? 2 : 1];
}

// The addition DW depends on the family: a single adult without children needs the full-time code,
// a single adult with children any code from 1, and a couple the full-time code as its highest, or
// any code from 1 if there are children.
double earnings_disregard(const Uk1Parameters& p, const SharedInputBlock& in, int adults,
                          int children) {
  const int c1 = in.employment_code_1;
  const int highest = std::max(in.employment_code_1, in.employment_code_2);
  const int cf = in.full_time_code;
  if (adults == 1 && children == 0) return p.DS + (c1 == cf ? p.DW : 0.0);
  if (adults == 1) return p.DL + (c1 >= 1 ? p.DW : 0.0);
  return p.DC + ((highest == cf || (children >= 1 && highest >= 1)) ? p.DW : 0.0);
}

// Callers fill this by position with braces, so the order of the fields must stay as it is.
struct Minimums {
  double hb_second = 0.0, hb_share = 0.0, ctb_second = 0.0, ctb_share = 0.0;
};

// Amounts before take-up; the callers apply F1 and F2.
struct Housing {
  double HB = 0.0;
  double CTB = 0.0;
};

// Housing and council tax benefit against the threshold H; an award below
// any of the pass's minimums (or its share of the means income) is not paid.
Housing housing_benefits(const Uk1Parameters& p, double R, double CT, double H, double MI,
                         const Minimums& m) {
  Housing h;
  // Below the threshold the full amounts are paid and the minimums are not consulted.
  if (MI < H) {
    h.HB = R;
    h.CTB = CT;
    return h;
  }
  const double excess = MI - H;
  // With a rent of 100, a taper of 0.65 and means 40 above the threshold, the award is 100 - 26 =
  // 74.
  h.HB = R - p.TPH * excess;
  if (h.HB < p.HBmin || h.HB < m.hb_second || h.HB < m.hb_share * MI) h.HB = 0.0;
  h.CTB = CT - p.TPC * excess;
  if (h.CTB < p.CTBmin || h.CTB < m.ctb_second || h.CTB < m.ctb_share * MI) h.CTB = 0.0;
  return h;
}

// One state's unweighted result. The slots of b differ by pass: council tax benefit is in 3 or 4
// for working age and in 4 for the pension passes.
struct StateResult {
  BenefitVector b;
  double childcare_cost = 0.0;
  double housing_cost = 0.0;
  double net_income = 0.0;
};

// Takes contributions and element 29 back out of IA, which carried them for the means tests. The
// negative investment amounts enter here, after tax and means tests, while the positive ones were
// part of Y and Z.
double net_income_of(const SharedInputBlock& in, double benefits, double IA) {
  return benefits + IA - in.e[11] - in.e[12] - in.e[13] - in.e[14] - in.e[29] +
         in.investment_negative_1 + in.investment_negative_2;
}

// The pass's share of the rent that the unit pays as a housing cost.
double housing_cost(const SharedInputBlock& in, double R, const TakeUp& t) {
  // For a rent of 100 with full take-up, element 32 at 0 gives 100; at 1 with element 33 at 0.3 it
  // gives 30.
  return R * (1.0 - (1.0 - in.e[33]) * in.e[32]) * t.F2 * t.F1;
}

// The steps depend on their order: the top-up sets the net rate that decides on the credits, and
// both count as means for housing benefit. Integrated benefit comes last because it overwrites the
// earlier slots.
StateResult working_age_state(const Uk1Unit& unit, Uk1State s) {
  const Uk1Parameters& p = *unit.p;
  const SharedInputBlock& in = *unit.in;
  const double F1 = unit.take_up.F1, F2 = unit.take_up.F2;
  const int a = s.adults, n = s.children;
  const double reference = unit.Y + unit.Z;
  // Contributions are added back, so the credits are tapered on income before them.
  const double G = unit.Y + unit.Z + in.e[11] + in.e[12];
  const double K = in.e[5] + in.e[6];
  const double KK = K + in.e[27];
  const double disregard = a == 1 ? p.KDs : p.KDc;
  StateResult r;
  BenefitVector& b = r.b;

  // 1. Income-related top-up.
  const double AA = a == 1 ? (n == 0 ? p.ISs : n * p.ISk + p.ISl) : n * p.ISk + p.ISc;
  const double IS = std::max(0.0, AA - s.IA - tariff_income(KK, disregard, p.TR));
  const double ISP = IS * F1;
  double net_rate = s.NR;
  // Passing either minimum is enough here, unlike housing_benefits, where failing one of them
  // cancels the award.
  if (ISP >= p.ISmin || ISP >= p.ISsh * reference) {
    b(1) = ISP;
    // While the top-up is paid, extra income reduces it one for one, so nothing of a further unit
    // is kept at full take-up; the small bound treats rounding residue as no top-up.
    if (IS > 0.00001) net_rate = s.NR * (1.0 - F1);
  }

  // 2. Working credit.
  const int highest = std::max(in.employment_code_1, in.employment_code_2);
  const bool full_time = highest == in.full_time_code;
  const bool qualifies = full_time || (n >= 1 && highest >= 1 && unit.age >= p.WA);
  // WM stays 0 for a unit that does not qualify, and the child credit reads that to pick its
  // threshold.
  double WM = 0.0, WC = 0.0, working_rate = 0.0;
  if (qualifies) {
    WM = p.W0 + p.CS * in.e[38] + (full_time ? p.W30 : 0.0) + ((a == 2 || n >= 1) ? p.W2 : 0.0);
    if (G < p.TH1) {
      WC = WM;
    } else if (G < p.TH2) {
      WC = WM - (G - p.TH1) * p.TP1;
      working_rate = p.TP1;
    } else {
      // Subtracting the whole first band keeps the credit continuous at TH2.
      WC = WM - (p.TH2 - p.TH1) * p.TP1 - (G - p.TH2) * p.TP2;
      working_rate = p.TP2;
    }
    // The rate goes with the credit: once nothing is left to withdraw, more income costs nothing
    // here.
    if (WC < 0.0) {
      WC = 0.0;
      working_rate = 0.0;
    }
  }

  // 3. Child credit.
  double CC = 0.0, child_rate = 0.0;
  if (n >= 1) {
    const double CCm = n * p.CE + p.FE;
    const double TH = WM > 0.0 ? p.TH1 : p.TH3;
    // The taper uses up the working credit first, so the child credit is whole while any of it
    // remains.
    if (WC >= 0.00001 || G < TH) {
      CC = CCm;
    } else if (G >= p.TH4) {
      // Above TH4 the family element FE, until then a floor, is withdrawn as well.
      CC = std::max(CCm + WM - (p.TH4 - TH) * p.TP3 - (G - p.TH4) * p.TP4,
                    p.FE - (G - p.TH4) * p.TP4);
      child_rate = p.TP4;
    } else {
      // WM is in the sum because the taper is measured from its start. With CCm 60, WM 0, TP3 0.4
      // and income 200 over TH, 60 - 80 is below FE of 10, so 10 is paid.
      CC = std::max(CCm + WM - (G - TH) * p.TP3, p.FE);
      child_rate = p.TP3;
    }
    if (CC < 0.0) {
      CC = 0.0;
      child_rate = 0.0;
    }
  }

  // 4. Credits against the top-up.
  double TC = WC + CC;
  double credit_rate = working_rate + child_rate;
  // This minimum applies to the credits before take-up; the next two are tested after it.
  if (TC < p.TCmin) {
    TC = 0.0;
    credit_rate = 0.0;
  }
  const double TCP = TC * F1;
  if (TCP >= p.TCmin2 || TCP >= p.TCsh * reference) {
    // Credits join the top-up only if their taper fits in what is left of the net rate. At full
    // take-up a paid top-up leaves 0, so a taper of 0.41 does not fit and the larger of the two is
    // kept, the top-up on a tie.
    if (net_rate >= credit_rate * F1) {
      b(2) = TCP;
    } else if (b(1) < TCP) {
      b(1) = 0.0;
      b(2) = TCP;
    }
  }

  // 5. and 6. Housing and council tax benefit; child benefit counts as means.
  const double CBm = n >= 1 ? ((n - 1) * p.CBn + p.CB1) * F1 : 0.0;
  const double PA = a == 1 ? (n == 0 ? p.AAs0 : p.AAs1 + n * p.AAk + p.AAf)
                           : (n == 0 ? p.AAc : p.AAc + n * p.AAk + p.AAf);
  // Childcare cost raises the threshold, so it shields that much income from the taper.
  const double H = earnings_disregard(p, in, a, n) + in.e[38] + PA;
  const double R = rent(p, n);
  const double CT = council_tax(p, a, n);
  const Housing hb = housing_benefits(p, R, CT, H, CBm + b(1) + b(2) + s.IA,
                                      {p.HBmin2, p.HBsh, p.CTBmin2, p.CTBsh});
  b(3) = hb.CTB * F2 * F1;
  // The council tax charge is taken off here while its benefit is in slot 3, so this slot can be
  // negative.
  b(4) = (1.0 - in.e[32]) * hb.HB * F2 * F1 - CT * F2 * F1;

  // 7. Integrated benefit replaces them all from its first year.
  if (p.UCon > 0.5 && unit.year >= p.UCyr) {
    // Clearing the vector drops the old awards along with the council tax charge in slot 4, which
    // now takes the council tax benefit, and slot 3 takes child benefit.
    b = BenefitVector{};
    const double children_element = n >= 1 ? n * p.CE + p.FE : 0.0;
    // Other income counts in full and net earnings at the rate UCtp. The inner limits at zero keep
    // negative earnings or capital below the disregard from raising the award.
    const double UC =
        std::max(0.0, AA + R + children_element + p.CS * in.e[38] -
                          (in.e[107] + in.e[108] + in.e[15] + in.e[16]) -
                          p.UCtp * std::max(0.0, s.EN) - p.TR * std::max(0.0, K - disregard)) *
        F1;
    if (UC >= p.UCmin && UC >= p.UCsh * reference) b(1) = UC;
    const double ctb = hb.CTB * F2 * F1;
    // Both minimums must be met here, while the award above needs one.
    if (ctb >= p.CTBmin2 && ctb >= p.CTBsh * (b(1) + s.IA)) b(4) = ctb;
    if (n >= 1) b(3) = ((n - 1) * p.CBn + p.CB1) * F1;
  }

  r.childcare_cost = in.e[38];
  r.housing_cost = housing_cost(in, R, unit.take_up);
  r.net_income = net_income_of(in, b(1) + b(2) + b(3) + b(4), s.IA);
  return r;
}

// The pension-age top-up: the guarantee less a withdrawal below and above
// the savings threshold.
double pension_age_top_up(const Uk3Parameters& t, const Uk1Parameters& p, double IA, double KK,
                          int adults) {
  // Savings income and income after tax are judged together against the threshold.
  const double V = tariff_income(KK, adults == 1 ? p.PKs3 : p.PKc3, p.PTR3) + IA;
  const double Ga = adults == 1 ? t.G1 : t.G2;
  const double Sa = adults == 1 ? t.S1 : t.S2;
  // Both formulas agree at V = Sa. With Ga 200, Sa 150 and rates 0.5 and 0.4, V = 150 gives 125
  // and V = 200 gives 200 - 75 - 20 = 105.
  const double PC = V >= Sa ? Ga - p.PT1 * Sa - p.PT2 * (V - Sa) : Ga - p.PT1 * V;
  return std::max(0.0, PC);
}

StateResult pension_state(const Uk1Unit& unit, Uk1State s, Uk1Pass pass, double state_pension) {
  const Uk1Parameters& p = *unit.p;
  const SharedInputBlock& in = *unit.in;
  const double F1 = unit.take_up.F1, F2 = unit.take_up.F2;
  const int a = s.adults, n = s.children;
  const double KK = in.e[5] + in.e[6] + in.e[27];
  // From qualifying_age_2 on, the pension-credit pass takes the pension-age top-up and allowances,
  // but its top-up minimums still follow the pass.
  const bool second_rules = pass == Uk1Pass::kPensionCredit && unit.age < unit.tax->qualifying_age_2;
  StateResult r;
  BenefitVector& b = r.b;

  double PC = 0.0, minimum = 0.0, share_base = 0.0, share = 0.0;
  if (second_rules) {
    PC = std::max(0.0, (a == 1 ? p.GG1 : p.GG2) - s.IA -
                           tariff_income(KK, a == 1 ? p.PKs2 : p.PKc2, p.PTR2));
  } else {
    PC = pension_age_top_up(*unit.tax, p, s.IA, KK, a);
  }
  if (pass == Uk1Pass::kPensionCredit) {
    minimum = p.PCmin2;
    share = p.PCsh2;
    share_base = unit.Y + unit.Z;
  } else {
    minimum = p.PCmin3;
    share = p.PCsh3;
    share_base = unit.Y + state_pension + unit.Z;
  }
  if (PC * F1 >= minimum || PC * F1 >= share * share_base) b(1) = PC * F1;

  double PA = a == 1 ? p.PAs3 : p.PAc3;
  // Pension-age values are the default and are replaced together with PA, so allowance and
  // minimums come from the same rule set.
  Minimums m{p.HBmin3, p.HBsh3, p.CTBmin3, p.CTBsh3};
  if (second_rules) {
    PA = (a == 1 ? p.PAs2 : p.PAc2) + (n >= 1 ? n * p.PAk2 + p.PAf2 : 0.0);
    m = {p.HBmin2p, p.HBsh2p, p.CTBmin2p, p.CTBsh2p};
  }
  const double H = earnings_disregard(p, in, a, n) + in.e[38] + PA;
  const double R = rent(p, n);
  const double CT = council_tax(p, a, n);
  // IA already holds the state pension through the first adult's income, so it is not added to the
  // means again.
  const Housing hb = housing_benefits(p, R, CT, H, b(1) + s.IA, m);
  b(4) = hb.CTB * F2 * F1;
  b(5) = (1.0 - in.e[32]) * hb.HB * F2 * F1 - CT * F2 * F1;

  r.housing_cost = housing_cost(in, R, unit.take_up);
  // Must come before the state pension is put into b(1), or that pension would be counted twice.
  r.net_income = net_income_of(in, b(1) + b(4) + b(5), s.IA);
  b(1) += state_pension;  // reported with the top-up, counted in income once
  return r;
}

// Weights a state's amounts into the pass totals; the taxes passed in are those of the same state.
void accumulate(const StateResult& r, const UkTaxRecord& taxes, double weight, Uk1Results& t) {
  t.net_income += weight * r.net_income;
  t.childcare_cost += weight * r.childcare_cost;
  t.housing_cost += weight * r.housing_cost;
  for (int k = 1; k <= 7; ++k) t.benefits(k) += weight * r.b(k);
  for (int k = 1; k <= 8; ++k) t.taxes(k) += weight * taxes(k);
}

// Runs one calculation per pair of adult and child states. If two states weigh 0.4 and 0.6, the
// total is 0.4 of the first result plus 0.6 of the second.
Uk1Results run_pass(const Uk1Unit& unit, Uk1Pass pass) {
  const SharedInputBlock& in = *unit.in;
  const MixtureStates adults = adult_states(in.e[19]);
  MixtureStates children = child_states(in.e[20]);
  if (pass != Uk1Pass::kWorkingAge) {
    // One child count outside the working-age pass: the whole part.
    const int count = children.value[0];
    // The count was read before this reset. Number and weight of the remaining state come from the
    // defaults of MixtureStates.
    children = MixtureStates{};
    children.value[0] = count;
  }
  Uk1Results t;
  for (int a = 0; a < adults.count; ++a) {
    for (int c = 0; c < children.count; ++c) {
      const int adult_count = adults.value[a];
      const double pension = pass == Uk1Pass::kPensionAge
                                 ? (adult_count == 2 ? unit.tax->SP2 : unit.tax->SP1)
                                 : 0.0;
      const Uk1State s = state_quantities(unit, adult_count, children.value[c], pass, pension);
      const StateResult r = pass == Uk1Pass::kWorkingAge ? working_age_state(unit, s)
                                                          : pension_state(unit, s, pass, pension);
      accumulate(r, s.taxes, adults.weight[a] * children.weight[c], t);
    }
  }
  return t;
}

}  // namespace

// Parameters are set up first, then incomes, then one take-up draw shared by the passes, so the
// comparison between them is not blurred by different draws.
void uk1_tax_benefit_unit(const int& age, const int& year, const int& parameter_count,
                          const double* policy_parameters, const int& table_rows,
                          const double* tax_schedule_table, double& net_income, double& cost1,
                          double& cost2, double& cost3, BenefitVector& benefits,
                          TaxVector& taxes) {
  const PolicyView policy{policy_parameters, parameter_count};
  const ScheduleView x{tax_schedule_table, table_rows};
  // A reference to the shared block: the set-up and the draw both write to it, and their changes
  // outlast this call.
  SharedInputBlock& in = shared_input_block();
  Uk3Parameters& tax = uk1_tax_parameters();
  uk3_parameter_setup(age, year, policy, x, in, tax);  // also uprates element 23
  Uk1Parameters& p = uk1_parameters();
  uk1_benefit_parameter_setup(x, in, p);

  Uk1Unit unit;
  unit.age = age;
  unit.year = year;
  unit.policy = &policy;
  unit.tax = &tax;
  unit.p = &p;
  unit.in = &in;
  const double share = taxable_pension_share(age, policy);
  // Contributions come off before tax, and the pension in element 15 counts by its taxable share.
  unit.Y = in.e[3] + in.e[107] - in.e[11] + in.investment_positive_1 + in.e[15] * share;
  unit.Z = in.e[4] + in.e[108] - in.e[12] + in.investment_positive_2 + in.e[16] * share;
  unit.take_up = draw_take_up(in, uk_take_up_probability(policy, in, age));

  Uk1Results result;
  if (age >= in.age_limit) {
    result = run_pass(unit, Uk1Pass::kPensionAge);
  } else {
    result = run_pass(unit, Uk1Pass::kWorkingAge);
    if (in.employment_code_1 + in.employment_code_2 == 0 &&
        (age >= tax.qualifying_age_1 || age >= tax.qualifying_age_2)) {
      const Uk1Results pension_credit = run_pass(unit, Uk1Pass::kPensionCredit);
      // On a tie the pension-credit pass wins, as it does when a NaN makes the comparison false.
      // The whole result is replaced, so benefits, taxes and costs match the net income reported.
      if (!(pension_credit.net_income < result.net_income)) result = pension_credit;
    }
  }
  // Added after the comparison because it is the same for both passes. With element 32 at 1, 5200
  // a year and 0.3 x 100 it adds 100 - 30 = 70.
  result.net_income += in.e[32] * (in.e[31] / 52.0 - in.e[33] * in.e[40]);

  net_income = result.net_income;
  cost1 = result.childcare_cost;
  cost2 = 0.0;
  cost3 = result.housing_cost;
  benefits = result.benefits;
  // Item 9 of the caller's vector is left as it was.
  for (int k = 1; k <= 8; ++k) taxes(k) = result.taxes(k);
}

}  // namespace taxes
