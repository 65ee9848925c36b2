// State pension rights gained in a period of working age: qualifying years of
// the basic state pension (by earnings, a credit when not working, or the
// carer's credit) and accrual of the earnings-related state pension (a flat
// part at the lower limit plus a band part, spread over the years from the
// first model age to the state pension age).

#include <algorithm>

#include "simulation/forward/forward_pension_terms.h"
#include "simulation/forward/forward_pensions.h"

using namespace forward_pension;

namespace {

// Age of the unit's youngest child, 999 when it has none.
int youngest_child_age(const ForwardStep& f) {
  const PopulationStore& p = f.job.population;
  const OptionRecord& DO = f.job.options.DemographicOptions;
  if (!p.nk_all.present()) return 999;
  int youngest = 999;
  const int groups = std::min<int>(nint(DO(7)), static_cast<int>(p.nk_all.extent(3)));
  for (int k = 1; k <= groups; ++k)
    if (p.nk_all(f.h, f.g, k) > 0.5) youngest = std::min(youngest, age(f) - nint(DO(7 + 2 * k)));
  return youngest;
}

// The carer's credit of a year: by the age window without simulated
// children, by the youngest child's age with them.
bool carer_credit_holds(const ForwardStep& f) {
  const OptionRecord& PO = f.job.options.PensionOptions;
  const int A = age(f);
  if (f.job.options.ModelOptions(19) < 0.5) return nint(PO(99)) <= A && A <= nint(PO(100));
  return youngest_child_age(f) <= nint(PO(132));
}

}  // namespace

void state_pension_rights_at_start(ForwardStep& f) {
  const PopulationStore& p = f.job.population;
  f.s.cp1_years = value_or_zero(p.cp1, f.h, f.g);
  f.s.cp2_value = value_or_zero(p.cp2, f.h, f.g);
}

void earnings_related_accrual(ForwardStep& f) {
  const JobOptions& o = f.job.options;
  const OptionRecord& PO = o.PensionOptions;
  const PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const int A = age(f), SPA = state_pension_age(f);
  s.cp2_accrual = 0.0;
  if (!earnings_related_pension_on(PO) || !contributions_paid(f) || s.contracted_out_flag == 1 || A >= SPA)
    return;
  const double X = s.earnings_index;
  const double D = SPA - o.ModelOptions(6);
  const double lower = PO(104) * X;
  auto accrual = [&](double e) {
    return PO(107) * (PO(105) - PO(104)) * X / D +
           PO(108) * std::max(0.0, std::min(e, PO(106) * X) - PO(105) * X) / D;
  };
  const bool age_credit = nint(PO(120)) <= A && A <= nint(PO(121)) && PO(119) > 0.5;
  const bool not_working_credit = PO(118) > 0.5;
  const int h = f.h, g = f.g;
  if (o.ModelOptions(18) > 0.5) {
    const double E1 = s.ref_earnings, E2 = s.partner_earnings;
    const bool by_earnings = E1 >= lower;
    const bool idle = nint(s.train_decis_now + p.emp1(h, g)) == 0 && not_working_credit;
    if (by_earnings || idle || age_credit) s.cp2_accrual = accrual(E1);
    if (p.na(h, g) > 1.5) {
      // The age credit serves one adult: the partner only gets it when the
      // reference adult qualified otherwise.
      const bool ref_by_age_alone = age_credit && !by_earnings && !idle;
      const bool partner = E2 > lower || (nint(p.emp2(h, g)) == 0 && not_working_credit) ||
                           (age_credit && !ref_by_age_alone);
      if (partner) s.cp2_accrual += accrual(E2);
    }
    return;
  }
  const double L = s.labour_income;
  if (L >= lower || (nint(p.emp1(h, g)) == 0 && not_working_credit) || age_credit)
    s.cp2_accrual = accrual(L);
}

void qualifying_years_accrual(ForwardStep& f) {
  const JobOptions& o = f.job.options;
  const OptionRecord& PO = o.PensionOptions;
  const PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const int A = age(f);
  s.cp1_accrual = 0.0;
  if (A > state_pension_age(f) + nint(PO(123)) || !basic_state_pension_on(PO)) return;
  const double X = s.earnings_index;
  const double qualifying = PO(96) * X;
  const int h = f.h, g = f.g;
  const double cap = o.StatePensionOptions(6);
  if (o.ModelOptions(18) > 0.5) {
    bool carer_credit_used = false;
    if (s.cp1_years < 0.5 * cap + 1e-5) {
      if (s.ref_earnings >= qualifying) {
        s.cp1_accrual = 1.0;
      } else if (nint(s.train_decis_now + p.emp1(h, g)) == 0 && PO(97) > 0.5) {
        s.cp1_accrual = 1.0;
      } else if (PO(98) > 0.5 && carer_credit_holds(f)) {
        s.cp1_accrual = 1.0;
        carer_credit_used = true;
      }
    }
    if (p.na(h, g) > 1.5) {
      const bool partner = s.partner_earnings > qualifying ||
                           (nint(p.emp2(h, g)) == 0 && PO(97) > 0.5) ||
                           (PO(98) > 0.5 && !carer_credit_used && carer_credit_holds(f));
      if (partner) s.cp1_accrual += 1.0;
    }
    return;
  }
  if (!(cap > value_or_zero(p.cp1, h, g))) return;
  const int window_low = nint(PO(99)), window_high = nint(PO(100));
  if (s.labour_income >= qualifying || (nint(p.emp1(h, g)) == 0 && PO(97) > 0.5) ||
      (window_low <= A && A <= window_high && PO(98) > 0.5))
    s.cp1_accrual = 1.0;
}

void no_state_pension_accrual(ForwardStep& f) {
  f.s.cp1_accrual = 0.0;
  f.s.cp2_accrual = 0.0;
}
