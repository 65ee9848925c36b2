#pragma once
// The finished parameter values of one call of UK tax function 5 or 6. Both
// regimes apply the same rules; the record holds every schedule-table value a
// rule reads in the form the rule uses it (money already uprated, thresholds
// already rounded), so the state loops only read.
//
// Most of it depends only on the parameter set and the year's uprating, which
// every unit of a year shares: that part is built once and kept in the
// calling thread's record until a call brings other values; the unit's part
// is filled at every call. Nothing is shared between threads.

namespace taxes {

// Where the two regimes part: the minimum age of housing support, and what
// the better-off and pension passes tell the bedroom count, housing support
// and the benefit cap about the unit's children.
enum class Uk56Variant { kUk5, kUk6 };

// The values a parameter set, a year and its uprating factors give every unit.
struct Uk56ScheduleValues {
  // State pension growth since the tax base year, and the amounts it grows.
  double state_pension_growth = 0;
  double state_pension_base_single = 0, state_pension_base_couple = 0;
  double winter_payment_under_80 = 0, winter_payment_from_80 = 0;

  // Income tax and National Insurance.
  double band_rate[7] = {};   // 1-6
  double band_limit[6] = {};  // 1-5, L0 = 0
  double allowance_1 = 0, taper_start_1 = 0, taper_1 = 0;
  double allowance_2 = 0, taper_start_2 = 0, taper_2 = 0;
  double allowance_3 = 0, taper_start_3 = 0, taper_mid_3 = 0, taper_rate_3 = 0,
         taper_upper_3 = 0, taper_rate_upper_3 = 0;
  double savings_limit_1 = 0, savings_limit_2 = 0, savings_amount_2 = 0,
         savings_limit_3 = 0, savings_amount_3 = 0;
  double relief_low_rate = 0, relief_high_rate = 0;
  bool relief_lowers_ni_base = false;
  double charge_within = 0, charge_above = 0;
  double ni_lower = 0, ni_upper = 0, ni_main_rate = 0, ni_upper_rate = 0, ni_rebate = 0;

  // Carers allowance and attendance allowance.
  double carer_earnings_limit = 0, carer_full = 0, carer_taper_start = 0, carer_taper = 0;
  double carer_addition = 0;
  double attendance_high = 0, attendance_low = 0;
  int attendance_high_state = 0, attendance_low_state = 0;

  // Disability living allowance: value of each health state by the weight
  // table of the unit's age (below the working-age limit, then from it),
  // unit amounts, premium.
  double disability_values[2][11] = {};  // states 1-10
  int care_state_2 = 0, care_state_3 = 0;  // NINT T1[159], T1[161]
  double disability_element_1 = 0, disability_element_2 = 0;
  double premium_single = 0, premium_couple = 0, premium_couple_both = 0;

  // Income support, the better-off amount and pension credit.
  double housing_cost_cap = 0;
  double support_single = 0, support_single_children = 0, support_couple = 0;
  double support_child_0 = 0, support_child_1_5 = 0, support_child_6_10 = 0;
  double support_taper = 0, capital_disregard_single = 0, capital_disregard_couple = 0;
  double better_off_single = 0, better_off_couple = 0, better_off_taper = 0;
  double better_off_disregard_single = 0, better_off_disregard_couple = 0;
  double credit_taper = 0, credit_taper_upper = 0;
  double credit_guarantee_single = 0, credit_guarantee_couple = 0;
  double credit_threshold_single = 0, credit_threshold_couple = 0;
  double credit_capital_taper = 0, credit_disregard_single = 0, credit_disregard_couple = 0;

  // Employment and support allowance.
  int esa_state = 0, esa_component_state = 0;
  double esa_single = 0, esa_couple = 0, esa_component_low = 0, esa_component_high = 0;
  double esa_taper = 0, esa_disregard_single = 0, esa_disregard_couple = 0;

  // Working tax credit and child tax credit.
  double childcare_child_limit = 0;  // T1[108] + 0.5
  double childcare_share = 0, childcare_cap_1 = 0, childcare_cap_2 = 0;
  int wtc_age = 0;
  double wtc_basic = 0, wtc_couple = 0, wtc_full_time = 0;
  double wtc_threshold_1 = 0, wtc_taper_1 = 0, wtc_threshold_2 = 0, wtc_taper_2 = 0;
  double ctc_family = 0, ctc_child = 0, ctc_max_children = 0;
  double ctc_threshold = 0, ctc_taper_1 = 0, ctc_threshold_2 = 0, ctc_taper_2 = 0;
  double credits_minimum = 0;

  // Child benefit.
  double child_benefit_first = 0, child_benefit_other = 0;

  // Bedrooms, council tax, council tax benefit and housing benefit.
  double council_tax[5][3] = {};  // [bedrooms 1-4][adults 1-2]
  double maximum_rent[5] = {};    // bedrooms 1-4
  double hb_single = 0, hb_single_children = 0, hb_couple = 0, hb_child = 0, hb_family = 0;
  double hb2_single = 0, hb2_couple = 0, hb2_child = 0, hb2_family = 0;
  double hb3_single = 0, hb3_couple = 0;
  double hb_premium_single = 0, hb_premium_couple = 0, hb_premium_lone_parent = 0,
         hb_premium_work = 0;
  bool council_tax_benefit_on = false;
  double hb_taper = 0, ctb_taper = 0, hb_minimum = 0, ctb_minimum = 0;
  int housing_minimum_age = 0;

  // Integrated credit.
  double work_allowance[2][2][2] = {};  // [couple][housing][children]
  double uc_taper = 0;
  double uc_childcare_earnings_low = 0, uc_childcare_earnings_high = 0;
  double uc_childcare_share = 0, uc_childcare_per_child = 0;

  // Benefit cap.
  double cap_high = 0, cap_low = 0;
  bool carers_exempt_from_cap = false;
};

// The record of one call: the schedule values and the unit.
struct Uk6RegimeParameters : Uk56ScheduleValues {
  Uk6RegimeParameters() = default;
  // The unit's row of disability values points into the record itself.
  Uk6RegimeParameters(const Uk6RegimeParameters&) = delete;
  Uk6RegimeParameters& operator=(const Uk6RegimeParameters&) = delete;

  // The unit, read from the input vector.
  const double* inputs = nullptr;  // the caller's 119 inputs, 0-based
  double s(int k) const { return inputs[k - 1]; }
  int age = 0;
  int year = 0;
  int employment_1 = 0;   // NINT slot 1
  int employment_2 = 0;   // NINT slot 2
  int contracted_out = 0; // NINT slot 21
  int full_time = 0;      // NINT slot 22
  int working_age_limit = 0;  // NINT slot 24
  double u9 = 0, u10 = 0, u11 = 0, u12 = 0, growth = 0;  // slots 109-112, 114

  // Derived once per call.
  double taxable_share = 0;  // r of the private pension income
  double taxable_1 = 0, taxable_2 = 0;  // I1, I2
  double gross = 0;          // G
  double unearned = 0;       // U
  double state_pension_single = 0, state_pension_couple = 0;
  double winter_payment = 0;
  bool integrated_credit = false;
  int pension_age_a = 999, pension_age_b = 999;
  double residual_addition = 0;  // s[23] x u11
  const double* disability_value = disability_values[0];  // the unit's row, states 1-10
};

// The record of one call, in the calling thread's storage: valid until the
// thread's next call. The schedule values are rebuilt when the variant, the
// year, an uprating factor (slots 109-112) or any table cell or parameter
// they are built from differs from the call that built them. The input count
// has been checked.
const Uk6RegimeParameters& uk6_parameter_setup(Uk56Variant variant, int age, int year,
                                               const double* inputs, int table_rows,
                                               const double* table, int parameter_count,
                                               const double* parameters);

}  // namespace taxes
