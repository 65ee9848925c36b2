// Pension receipt at the start of the period: at the receipt age part of each
// pot is paid as a lump sum (taxed at the rate of the age band), a share of
// free wealth buys an annuity, and the rest of each pot becomes annuity income
// at the current annuity price. At any other age the pots (or annuities) and
// wealth are carried as they stand.

#include <algorithm>

#include "simulation/forward/forward_pension_terms.h"
#include "simulation/forward/forward_pensions.h"

using namespace forward_pension;

namespace {

// Tax rate of a lump sum by the age bands of pensionable-age timetables 3, 4.
double lump_sum_tax_rate(const ForwardStep& f) {
  const OptionRecord& P = f.job.options.PolicyParameters;
  const int A = age(f);
  if (A < f.record(13)) return P(48);
  if (A < f.record(14)) return P(53);
  return P(58);
}

}  // namespace

void pension_receipt(ForwardStep& f) {
  PopulationStore& p = f.job.population;
  const OptionRecord& PO = f.job.options.PensionOptions;
  const OptionRecord& MO = f.job.options.ModelOptions;
  ForwardStepContext& s = f.s;
  const int h = f.h, g = f.g;
  const double O0 = value_or_zero(p.OPpen, h, g);
  const double P0 = value_or_zero(p.PPpen, h, g);
  if (age(f) != receipt_age(f)) {
    p.taxagg(h, g) = 0.0;
    s.wealth_now = p.w(h, g);
    s.op_value = O0;
    s.pp_value = P0;
    return;
  }

  const double W0 = p.w(h, g);
  const double ap = annuity_price(f, f.work.age_index, year_index(f));
  const double Z = std::max(0.0, W0) * PO(161);
  s.wealth_now = W0 - Z;
  const double wealth_annuity = Z / ap;
  const double t = lump_sum_tax_rate(f);

  double lump_sum_tax = 0.0;
  if (MO(11) > 0.5) {
    const double price = pot_unit_price(f);
    const double L = O0 * PO(160) * price;
    s.wealth_now += L * (1.0 - t);
    lump_sum_tax = L * t;
    s.op_value = wealth_annuity + O0 * (1.0 - PO(160)) * price / ap;
  } else {
    s.op_value = wealth_annuity;
  }
  if (MO(26) > 0.5) {
    const double price = pot_unit_price(f);
    const double Lp = P0 * PO(159) * price;
    s.wealth_now += Lp * (1.0 - t);
    lump_sum_tax += Lp * t;
    s.pp_value = P0 * (1.0 - PO(159)) * price / ap;
  } else {
    s.pp_value = 0.0;
  }
  // Without an occupational pension in the store the annuity bought with
  // wealth would vanish after this period; it is paid with the personal
  // annuity instead, which the bounds then treat as the unit's one annuity.
  if (!p.OPpen.present() && p.PPpen.present()) {
    s.pp_value += s.op_value;
    s.op_value = 0.0;
  }
  p.taxagg(h, g) = lump_sum_tax;
}
