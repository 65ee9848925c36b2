#pragma once
// Employee National Insurance of one adult, the one rule of every UK tax
// function. Nothing is due on weekly earnings E below the lower limit L.
// Contributions C within the relief limits come off the earnings when the
// policy deducts them (base B = E - C, else B = E). Below the upper limit U
// the charge is r (B - L); from U on it is r' (U - L) + u (B - U), with the
// main rate r less the rebate when contracted out and the upper rate u.
// Contributions larger than the earnings above a limit would make the charge
// negative: it is floored at 0, never a refund.

namespace taxes {

struct NationalInsuranceRules {
  double lower = 0, upper = 0;              // L and U, weekly
  double main_rate = 0, upper_rate = 0;     // before the rebate
  double rebate = 0;                        // off the main rate when contracted out
  bool deduct_contributions = false;        // policy parameter 23 above 0.5
  // The main band between L and U from U on, contracted out and without the
  // deduction: rebated (UK tax functions 1 to 4) or at the full main rate
  // (UK tax functions 5 and 6).
  bool rebate_main_band_above_upper_without_deduction = true;
};

inline double employee_national_insurance(const NationalInsuranceRules& r, double earnings,
                                          double contributions, bool contracted_out) {
  if (earnings < r.lower) return 0.0;
  const double rate = contracted_out ? r.main_rate - r.rebate : r.main_rate;
  const double base = r.deduct_contributions ? earnings - contributions : earnings;
  double ni = 0.0;
  if (earnings < r.upper) {
    ni = rate * (base - r.lower);
  } else {
    const bool full_main_rate = contracted_out && !r.deduct_contributions &&
                                !r.rebate_main_band_above_upper_without_deduction;
    ni = (full_main_rate ? r.main_rate : rate) * (r.upper - r.lower) +
         r.upper_rate * (base - r.upper);
  }
  // Written so that a NaN charge stays NaN, for the entry point's check of
  // the outputs to name its cause.
  return ni < 0.0 ? 0.0 : ni;
}

}  // namespace taxes
