#pragma once
// The rules of UK tax functions 5 and 6 for one state of a benefit unit:
// income tax and National Insurance, carers, attendance and disability
// allowances, income support and pension credit, employment and support
// allowance, tax credits, bedrooms and council tax, housing support, the
// integrated credit and the benefit cap. Each reads the call's record and its
// arguments and writes only its results; they are inline because the state
// loops call them up to 1,600 times per unit.

#include <algorithm>
#include <cmath>

#include "tax_stop.h"
#include "uk56_record.h"
#include "uk_national_insurance.h"

namespace taxes::uk56 {

// The child-count slots 41-61 (children by single year of age) and the
// disability flags 62-82, summarised once per call.
struct ChildCounts {
  double total = 0;        // slots 41-61
  double age_0 = 0;        // slot 41
  double ages_1_5 = 0;     // slots 42-46
  double ages_6_10 = 0;    // slots 47-51
  double ages_0_12 = 0;    // slots 41-53
  double ages_13_20 = 0;   // slots 54-61
  double ages_0_14 = 0;    // slots 41-55
  double ages_0_19 = 0;    // slots 41-60
  // Childcare weights of the slots of children aged 0-14 within and beyond the
  // child limit of the childcare element.
  double weight_within = 0;
  double weight_beyond = 0;
  int disabled_child_flags = 0;  // slots 62-82 above 0.5
  bool present() const { return total > 0.1; }
};

inline ChildCounts count_children(const Uk6RegimeParameters& rec) {
  ChildCounts k;
  for (int age = 0; age <= 20; ++age) {
    const double n = rec.s(41 + age);
    k.total += n;
    if (age == 0) k.age_0 += n;
    if (age >= 1 && age <= 5) k.ages_1_5 += n;
    if (age >= 6 && age <= 10) k.ages_6_10 += n;
    if (age <= 12) k.ages_0_12 += n;
    if (age >= 13) k.ages_13_20 += n;
    if (age <= 14) k.ages_0_14 += n;
    if (age <= 19) k.ages_0_19 += n;
    if (rec.s(62 + age) > 0.5) ++k.disabled_child_flags;
  }
  // Walked in ascending age with the running count of children so far: a slot
  // that takes the count past the limit weighs against the within-limit ones.
  double running = 0.0;
  for (int age = 0; age <= 14; ++age) {
    const double n = rec.s(41 + age);
    running += n;
    if (n > 0.5) {
      const double weight = age <= 4 ? 28.07 : 6.17;
      (rec.childcare_child_limit < running ? k.weight_beyond : k.weight_within) += weight;
    }
  }
  return k;
}

// Tax record: elements 1-7 income tax in the element of the band reached,
// element 8 National Insurance; element 0 unused.
struct TaxRecord {
  double e[9] = {};
};

// Income tax and National Insurance of one adult on taxable income `income`,
// earnings `earnings`, taxable return `ret`, contributions within (`within`)
// and above (`above`) the relief limits; adds to `record`, returns the total.
inline double income_tax_and_ni(const Uk6RegimeParameters& rec, double income, double earnings,
                                double ret, double within, double above, int pass,
                                TaxRecord& record) {
  double allowance = 0.0;
  double taper = 0.0;
  if (pass == 1) {
    allowance = rec.allowance_1;
    if (income >= rec.taper_start_1) {
      allowance = std::max(0.0, allowance - (income - rec.taper_start_1) * rec.taper_1);
      taper = allowance > 1e-5 ? rec.taper_1 : 0.0;
    }
  } else if (pass == 2) {
    allowance = rec.allowance_2;
    if (income >= rec.taper_start_2) {
      allowance = std::max(0.0, allowance - (income - rec.taper_start_2) * rec.taper_2);
      taper = allowance > 1e-5 ? rec.taper_2 : 0.0;
    }
  } else {
    allowance = rec.allowance_3;
    if (income >= rec.taper_start_3) {
      if (income < rec.taper_mid_3) {
        allowance = std::max(0.0, allowance - (income - rec.taper_start_3) * rec.taper_rate_3);
        taper = allowance > 1e-5 ? rec.taper_rate_3 : 0.0;
      } else {
        allowance -= rec.taper_rate_3 * (rec.taper_mid_3 - rec.taper_start_3);
        if (income < rec.taper_upper_3) {
          allowance = std::max(0.0, allowance);
        } else {
          allowance = std::max(
              0.0, allowance - (income - rec.taper_upper_3) * rec.taper_rate_upper_3);
          taper = allowance > 1e-5 ? rec.taper_rate_upper_3 : 0.0;
        }
      }
    }
  }
  double left = income - allowance;
  double savings = 0.0;
  if (left < rec.savings_limit_1) {
    savings = ret;
  } else if (left < rec.savings_limit_2) {
    savings = std::min(rec.savings_amount_2, ret);
  } else if (left < rec.savings_limit_3) {
    savings = std::min(rec.savings_amount_3, ret);
  }
  left -= savings;

  double tax = rec.charge_within * within + rec.charge_above * above;
  double marginal = 0.0;
  int element = 1;
  if (left >= 1e-5) {
    int band = 6;
    for (int k = 1; k <= 5; ++k) {
      if (left < rec.band_limit[k]) {
        band = k;
        break;
      }
    }
    for (int k = 1; k < band; ++k) {
      tax += rec.band_rate[k] * (rec.band_limit[k] - rec.band_limit[k - 1]);
    }
    tax += rec.band_rate[band] * (left - rec.band_limit[band - 1]);
    marginal = rec.band_rate[band] * (1.0 + taper);
    element = band + 1;
  }
  if (rec.relief_low_rate > marginal) {
    tax -= (rec.relief_low_rate - marginal) * within;
  } else if (rec.relief_high_rate < marginal) {
    tax += (marginal - rec.relief_high_rate) * within;
  }
  record.e[element] += tax;

  if (pass != 3 && earnings >= rec.ni_lower) {
    NationalInsuranceRules rules;
    rules.lower = rec.ni_lower;
    rules.upper = rec.ni_upper;
    rules.main_rate = rec.ni_main_rate;
    rules.upper_rate = rec.ni_upper_rate;
    rules.rebate = rec.ni_rebate;
    rules.deduct_contributions = rec.relief_lowers_ni_base;
    rules.rebate_main_band_above_upper_without_deduction = false;
    const double ni = employee_national_insurance(rules, earnings, within, rec.contracted_out != 0);
    tax += ni;
    record.e[8] += ni;
  }
  return tax;
}

// Carers allowance of one carer with the given earnings.
inline double carer_amount(const Uk6RegimeParameters& rec, double earnings) {
  if (earnings >= rec.carer_earnings_limit) return 0.0;
  if (earnings <= rec.carer_taper_start) return rec.carer_full;
  return std::max(0.0, rec.carer_full - (earnings - rec.carer_taper_start) * rec.carer_taper);
}

struct Carers {
  double allowance = 0;  // C
  double addition = 0;   // Ca
};

// The carer addition is the addition rate in proportion to the allowance paid;
// a zero allowance rate (a plausible reform) pays no allowance and so adds
// nothing, where the proportion itself would be 0/0.
inline Carers carers_allowance(const Uk6RegimeParameters& rec, int adults) {
  Carers c;
  if (rec.s(83) > 0.5) c.allowance += carer_amount(rec, rec.s(3));
  if (adults == 2 && rec.s(84) > 0.5) c.allowance += carer_amount(rec, rec.s(4));
  c.addition = rec.carer_full != 0.0 ? rec.carer_addition * c.allowance / rec.carer_full : 0.0;
  return c;
}

inline double attendance_amount(const Uk6RegimeParameters& rec, int state) {
  if (state >= rec.attendance_high_state) return rec.attendance_high;
  if (state >= rec.attendance_low_state) return rec.attendance_low;
  return 0.0;
}

inline double attendance_allowance(const Uk6RegimeParameters& rec, int adults, int h1, int h2) {
  return attendance_amount(rec, h1) + (adults == 2 ? attendance_amount(rec, h2) : 0.0);
}

struct Disability {
  double benefit = 0;   // D
  double elements = 0;  // E, the disability elements of the tax credits
  double premium = 0;   // Pm
};

inline void add_disability_state(const Uk6RegimeParameters& rec, int state, Disability& d) {
  d.benefit += rec.disability_value[state];
  if (state >= rec.care_state_2) d.elements += rec.disability_element_1;
  if (state >= rec.care_state_3) d.elements += rec.disability_element_2;
}

inline Disability disability_living_allowance(const Uk6RegimeParameters& rec,
                                              const ChildCounts& kids, int adults, int h1,
                                              int h2) {
  Disability d;
  if (rec.disability_value[h1] > 0.01) add_disability_state(rec, h1, d);
  if (adults == 2 && rec.disability_value[h2] > 0.01) add_disability_state(rec, h2, d);
  if (rec.disability_value[3] > 0.01) {
    for (int flag = 0; flag < kids.disabled_child_flags; ++flag) add_disability_state(rec, 3, d);
  }
  const int top = std::max({h1, h2, kids.disabled_child_flags > 0 ? 3 : 1});
  double base = 0.0;
  if (top >= rec.care_state_3) {
    if (adults == 1) {
      d.premium = rec.premium_single;
      return d;
    }
    base = rec.premium_couple;
  }
  d.premium = adults == 2 && h1 >= rec.care_state_2 && h2 >= rec.care_state_2
                  ? rec.premium_couple_both + base
                  : base;
  return d;
}

struct Support {
  double amount = 0;
  double applicable = 0;
};

// Income support (pass 1), the better-off amount (pass 2 below the pension
// age B) and pension credit (pass 2 from B, pass 3).
inline Support income_support_and_pension_credit(const Uk6RegimeParameters& rec,
                                                 const ChildCounts& kids, int pass,
                                                 double carer_addition, int adults, int children,
                                                 double mortgage, double income,
                                                 double capital) {
  const double housing = std::min(mortgage, rec.housing_cost_cap);
  const double means_capital = capital + rec.s(27);
  Support s;
  if (pass == 1) {
    double personal = adults == 2     ? rec.support_couple
                      : children > 0 ? rec.support_single_children
                                     : rec.support_single;
    if (kids.present()) {
      personal += rec.support_child_0 * kids.age_0 + rec.support_child_1_5 * kids.ages_1_5 +
                  rec.support_child_6_10 * kids.ages_6_10;
    } else {
      personal += rec.support_child_6_10 * children;
    }
    s.applicable = personal + carer_addition + housing;
    const double disregard =
        adults == 2 ? rec.capital_disregard_couple : rec.capital_disregard_single;
    s.amount = std::max(0.0, s.applicable - income -
                                 rec.support_taper * std::max(0.0, means_capital - disregard));
    return s;
  }
  if (pass == 2 && rec.age < rec.pension_age_b) {
    s.applicable = (adults == 2 ? rec.better_off_couple : rec.better_off_single) +
                   carer_addition + housing;
    const double disregard =
        adults == 2 ? rec.better_off_disregard_couple : rec.better_off_disregard_single;
    s.amount = std::max(0.0, s.applicable - income -
                                 rec.better_off_taper * std::max(0.0, means_capital - disregard));
    return s;
  }
  const double z = rec.credit_taper;
  const double guarantee =
      adults == 2 ? rec.credit_guarantee_couple : rec.credit_guarantee_single;
  const double disregard =
      adults == 2 ? rec.credit_disregard_couple : rec.credit_disregard_single;
  const double ap = guarantee + carer_addition + housing;
  const double ar = rec.credit_capital_taper * std::max(0.0, means_capital - disregard) + income;
  const double aq = pass == 2 ? ap / z
                    : adults == 2 ? rec.credit_threshold_couple
                                  : rec.credit_threshold_single;
  s.amount = aq > ar ? std::max(0.0, ap - z * ar)
                     : std::max(0.0, ap - z * aq - rec.credit_taper_upper * (ar - aq));
  return s;
}

// `eligible`: the higher health state of the adults reaches the allowance's
// state; `high_component`: it reaches the state of the higher component.
inline Support employment_support_allowance(const Uk6RegimeParameters& rec, int adults,
                                            bool eligible, bool high_component,
                                            double carer_addition, double premium,
                                            double mortgage, double income, double capital) {
  Support s;
  if (!eligible) return s;
  s.applicable = carer_addition + (adults == 2 ? rec.esa_couple : rec.esa_single) +
                 (high_component ? rec.esa_component_high : rec.esa_component_low) +
                 premium + std::min(mortgage, rec.housing_cost_cap);
  const double disregard = adults == 2 ? rec.esa_disregard_couple : rec.esa_disregard_single;
  s.amount = std::max(0.0, s.applicable - income -
                               rec.esa_taper * std::max(0.0, rec.s(27) + capital - disregard));
  return s;
}

struct Credits {
  double total = 0;              // working tax credit plus child tax credit
  double childcare_element = 0;  // ce
  double child_maximum = 0;      // cmax
};

inline Credits working_and_child_tax_credit(const Uk6RegimeParameters& rec,
                                            const ChildCounts& kids, int adults, int children,
                                            double elements) {
  Credits out;
  const bool present = kids.present();
  const double young = present ? kids.ages_0_14 : children;
  double cost = rec.childcare_share * rec.s(38);
  double ce = 0.0;
  if (young < 1.5) {
    ce = std::min(cost, rec.childcare_cap_1);
  } else {
    // Scaled by the share of the weights within the child limit; with no
    // weights at all (no slot above 0.5) there is nothing to scale by.
    const double weights = kids.weight_within + kids.weight_beyond;
    if (young >= rec.childcare_child_limit && weights > 0.0) {
      cost *= kids.weight_within / weights;
    }
    ce = std::min(cost, rec.childcare_cap_2);
  }
  out.childcare_element = ce;

  const int working = std::max(rec.employment_1, rec.employment_2);
  const bool full_time = working == rec.full_time;
  double maximum = 0.0;
  if (full_time || (children > 0 && working > 0 && rec.age >= rec.wtc_age)) {
    maximum = ce + elements + rec.wtc_basic;
    if (adults == 2 || children > 0) maximum += rec.wtc_couple;
    if (full_time) maximum += rec.wtc_full_time;
  }
  const double g = rec.gross;
  double wtc = 0.0;
  if (g < rec.wtc_threshold_1) {
    wtc = maximum;
  } else if (g < rec.wtc_threshold_2) {
    wtc = maximum - rec.wtc_taper_1 * (g - rec.wtc_threshold_1);
  } else {
    wtc = maximum - rec.wtc_taper_1 * (rec.wtc_threshold_2 - rec.wtc_threshold_1) -
          rec.wtc_taper_2 * (g - rec.wtc_threshold_2);
  }
  wtc = std::max(0.0, wtc);

  const double child_number = present ? kids.ages_0_19 : children;
  double ctc = 0.0;
  if (child_number >= 1.0) {
    const double cmax =
        rec.ctc_family + rec.ctc_child * std::min(rec.ctc_max_children, child_number);
    out.child_maximum = cmax;
    if (wtc > 1e-5) {
      ctc = cmax;
    } else {
      const double threshold = maximum > 0.0 ? rec.wtc_threshold_1 : rec.ctc_threshold;
      if (g < threshold) {
        ctc = cmax;
      } else if (g < rec.ctc_threshold_2) {
        ctc = cmax + maximum - rec.ctc_taper_1 * (g - threshold);
      } else {
        ctc = cmax + maximum - rec.ctc_taper_1 * (rec.ctc_threshold_2 - threshold) -
              rec.ctc_taper_2 * (g - rec.ctc_threshold_2);
      }
      ctc = std::max(0.0, ctc);
    }
  }
  out.total = wtc + ctc;
  if (out.total < rec.credits_minimum) out.total = 0.0;
  return out;
}

struct Rooms {
  int bedrooms = 1;
  double council_tax = 0;
};

// One room for the adults, one per child aged 13-20, one per two younger
// children; without children by the slots, half the children state passed.
inline Rooms council_tax_by_bedrooms(const Uk6RegimeParameters& rec, const ChildCounts& kids,
                                     int adults, int children) {
  Rooms r;
  if (kids.total >= 0.1) {
    r.bedrooms = static_cast<int>(std::lround(kids.ages_13_20)) +
                 static_cast<int>(std::trunc(0.5 * kids.ages_0_12)) + 1;
  } else {
    r.bedrooms = static_cast<int>(std::trunc(0.5 * children)) + 1;
  }
  r.council_tax = rec.council_tax[std::clamp(r.bedrooms, 1, 4)][adults == 2 ? 2 : 1];
  return r;
}

struct Housing {
  double housing_benefit = 0;      // HB
  double council_tax_benefit = 0;  // CTB
  double eligible_rent = 0;        // ER
};

// The applicable amount of housing support: personal allowances by pass
// type, premiums and the childcare disregard. It depends on the adults and
// children passed only, so the state loops compute it once per pair.
inline double housing_applicable_amount(const Uk6RegimeParameters& rec, const ChildCounts& kids,
                                        int pass, double childcare, int adults, int children) {
  const double young = kids.total >= 0.5 ? kids.ages_0_14 : children;
  double allowances = 0.0;
  if (pass == 1) {
    if (adults == 2) {
      allowances = rec.hb_couple;
      if (children >= 1) allowances += rec.hb_child * children + rec.hb_family;
    } else if (children >= 1) {
      allowances = rec.hb_single_children + rec.hb_child * children + rec.hb_family;
    } else {
      allowances = rec.hb_single;
    }
  } else if (pass == 2 && rec.age < rec.pension_age_b) {
    allowances = adults == 2 ? rec.hb2_couple : rec.hb2_single;
    if (children >= 1) allowances += rec.hb2_child * children + rec.hb2_family;
  } else {
    allowances = adults == 2 ? rec.hb3_couple : rec.hb3_single;
  }
  const int working = std::max(rec.employment_1, rec.employment_2);
  double premiums = 0.0;
  if (adults == 2) {
    premiums = rec.hb_premium_couple;
    if (working == rec.full_time || (children > 0 && working > 0)) premiums += rec.hb_premium_work;
  } else if (children >= 1) {
    premiums = rec.hb_premium_lone_parent;
    if (rec.employment_1 >= 1) premiums += rec.hb_premium_work;
  } else {
    premiums = rec.hb_premium_single;
    if (rec.employment_1 == rec.full_time) premiums += rec.hb_premium_work;
  }
  return allowances + premiums +
         std::min(childcare, young < 1.5 ? rec.childcare_cap_1 : rec.childcare_cap_2);
}

// Council tax benefit and housing benefit of one state against the applicable
// amount of its adults and children.
inline Housing council_tax_and_housing_benefit(const Uk6RegimeParameters& rec, double applicable,
                                               double rent, const Rooms& rooms, double income) {
  Housing h;
  h.eligible_rent = std::min(rent, rec.maximum_rent[std::clamp(rooms.bedrooms, 1, 4)]);
  const double ct = rooms.council_tax;
  if (income < applicable) {
    h.housing_benefit = h.eligible_rent;
    h.council_tax_benefit = rec.council_tax_benefit_on ? ct : 0.0;
  } else {
    const double excess = income - applicable;
    h.housing_benefit = h.eligible_rent - rec.hb_taper * excess;
    if (h.housing_benefit < rec.hb_minimum) h.housing_benefit = 0.0;
    h.council_tax_benefit = ct - rec.ctb_taper * excess;
    if (!rec.council_tax_benefit_on || h.council_tax_benefit < rec.ctb_minimum) {
      h.council_tax_benefit = 0.0;
    }
  }
  if (rec.age < rec.housing_minimum_age) {
    h.housing_benefit = 0.0;
    h.eligible_rent = 0.0;
  }
  if (h.housing_benefit < -1e-5) tax_fatal_stop({"problem evaluating housing benefit"});
  if (h.council_tax_benefit < -1e-5) tax_fatal_stop({"problem evaluating council tax benefit"});
  return h;
}

inline double means_tested_top_up(const Uk6RegimeParameters& rec, int adults, int children,
                                  double applicable, double eligible_rent, double mortgage,
                                  const Credits& credits, double elements, double net_earnings,
                                  double capital) {
  const bool housing = (mortgage > 0.01 && applicable > 0.01) || eligible_rent > 0.01;
  const double work_allowance =
      rec.work_allowance[adults == 2 ? 1 : 0][housing ? 1 : 0][children > 0 ? 1 : 0];
  const double disregard =
      adults == 2 ? rec.capital_disregard_couple : rec.capital_disregard_single;
  double credit = std::max(
      0.0, applicable + eligible_rent + credits.child_maximum + credits.childcare_element +
               elements - rec.unearned - rec.uc_taper * std::max(0.0, net_earnings - work_allowance) -
               rec.support_taper * std::max(0.0, capital - disregard));
  const double childcare = rec.s(38);
  const double top_earnings = std::max(rec.s(3), rec.s(4));
  if (childcare > 0.1 && top_earnings > rec.uc_childcare_earnings_low &&
      top_earnings < rec.uc_childcare_earnings_high) {
    const double with_childcare =
        std::max(0.0, credit - credits.childcare_element) +
        std::min(rec.uc_childcare_share * childcare, rec.uc_childcare_per_child * children);
    credit = std::max(credit, with_childcare);
  }
  return credit;
}

// Components 1-7 of a state; the cap takes the excess from component 1 first.
inline void benefit_cap(const Uk6RegimeParameters& rec, double (&k)[8], int adults,
                        int children) {
  if (k[7] >= 0.01 && rec.carers_exempt_from_cap) return;
  const double cap = adults == 2 || children > 0 ? rec.cap_high : rec.cap_low;
  double sum = 0.0;
  for (int j = 1; j <= 7; ++j) sum += k[j];
  double excess = sum - cap;
  for (int j = 1; j <= 7 && excess > 0.0; ++j) {
    const double cut = std::min(excess, std::max(0.0, k[j]));
    k[j] -= cut;
    excess -= cut;
  }
}

}  // namespace taxes::uk56
