// The pension states of the next period: the personal-pension contribution
// category (drawn by wage band), the pots or annuities carried over, their
// bounds by the next age's state grid and the pension caps, and their money
// value for total wealth.

#include <algorithm>

#include "core/fatal.h"
#include "core/text.h"
#include "simulation/forward/forward_pension_terms.h"
#include "simulation/forward/forward_pensions.h"

using namespace forward_pension;

namespace {

constexpr double kTiny = 1e-5;

double category_draw(const ForwardStep& f) {
  const Array2<double>& draws = f.job.innovations.pension_rate_category_draws;
  const int column = f.work.age_index + 1;
  if (f.h < 1 || f.h > draws.extent(1) || column < 1 || column > draws.extent(2))
    fatal_stop({format("the contribution-category draw of row %d at age index %d is asked for,",
                       f.h, column),
                format("but the draws cover %lld rows and %lld age indices",
                       static_cast<long long>(draws.extent(1)),
                       static_cast<long long>(draws.extent(2)))});
  return draws(f.h, column);
}

// Category 1..5 drawn from u within the wage band of the expected wage w, or
// 0 when u lies above the band's probability of a draw.
int drawn_category(const OptionRecord& PO, double w, double X, double u) {
  int first_share = 77;
  double probability = PO(85);
  if (w <= PO(64) * X) {
    first_share = 65;
    probability = PO(83);
  } else if (w <= PO(70) * X) {
    first_share = 71;
    probability = PO(84);
  }
  double cumulative = 0.0;
  for (int k = 1; k <= 4; ++k) {
    cumulative += PO(first_share + k - 1);
    if (u <= cumulative * probability) return k;
  }
  return u <= probability ? 5 : 0;
}

double min4(double a, double b, double c, double d) { return std::min(std::min(a, b), std::min(c, d)); }

}  // namespace

void next_contribution_category(ForwardStep& f, double expected_next_wage) {
  if (!has_next_column(f)) return;
  PopulationStore& p = f.job.population;
  const JobOptions& o = f.job.options;
  const OptionRecord& PO = o.PensionOptions;
  const int h = f.h, g = f.g, g1 = f.g1;
  const int limit =
      std::max(f.record(15), nint((o.ModelOptions(5) + 1.0) * o.PolicyParameters(59)));
  if (PO(14) > 0.5 && age(f) < limit) {
    if (!p.PPcr.present()) return;
    p.PPcr(h, g1) = p.PPcr(h, g);
    if (PO(83) + PO(84) + PO(85) > kTiny) {
      const int k = drawn_category(PO, expected_next_wage, f.s.earnings_index, category_draw(f));
      if (k > 0) {
        p.PPcr(h, g1) = k;
        set_if_present(p.dppart, h, g1, PO(86 + k));
      }
    }
  } else if (p.dppart.present() && category_draw(f) <= PO(83)) {
    p.dppart(h, g1) = PO(87);
  }
}

void next_pension_values(ForwardStep& f) {
  if (!has_next_column(f)) return;
  PopulationStore& p = f.job.population;
  const JobOptions& o = f.job.options;
  const OptionRecord& PO = o.PensionOptions;
  const int h = f.h, g = f.g, g1 = f.g1;
  if (p.PPcr.present() && age(f) >= nint(o.ModelOptions(5))) p.PPcr(h, g1) = p.PPcr(h, g);
  // Fixed-term annuities end at the age of PensionOptions element 158.
  if (PO(157) < 0.5 || f.work.age_index < nint(PO(158) - o.ModelOptions(6) + 1.0)) {
    set_if_present(p.OPpen, h, g1, f.s.op_value);
  } else {
    set_if_present(p.OPpen, h, g1, 0.0);
    f.s.pp_value = 0.0;
  }
  set_if_present(p.PPpen, h, g1, f.s.pp_value);
}

void bound_next_pension_pots(ForwardStep& f) {
  if (!has_next_column(f)) return;
  PopulationStore& p = f.job.population;
  const OptionRecord& PO = f.job.options.PensionOptions;
  const int h = f.h, g1 = f.g1;
  const int m = f.job.settings.pension_state_mode;
  const double K = cp2_term(f, value_or_zero(p.cp2, h, g1));
  const double B8 = f.bounds(kUpperNext + 8);
  const double opb = f.s.op_pot_bound, ppb = f.s.pp_pot_bound;
  const double op = value_or_zero(p.OPpen, h, g1), pp = value_or_zero(p.PPpen, h, g1);
  auto bound_cp2 = [&] {
    if (p.cp2.present()) p.cp2(h, g1) = std::min(B8, p.cp2(h, g1));
  };
  if (age(f) < receipt_age(f)) {
    if (m == 1 || m == 2) bound_cp2();
    set_if_present(p.OPpen, h, g1,
                   std::max(0.0, min4(m == 3 ? opb - K : opb, PO(41), PO(40), op)));
    set_if_present(p.PPpen, h, g1,
                   std::max(0.0, min4(m == 4 ? ppb - K : ppb, PO(41), PO(39), pp)));
    return;
  }
  // In payment both annuities share the bound of pension wealth.
  if (m == 1) bound_cp2();
  if (m == 3 || (m == 2 && f.job.options.ModelOptions(11) > 0.5)) {
    const double O = std::max(0.0, min4(opb - K, PO(41), PO(40), op));
    set_if_present(p.OPpen, h, g1, O);
    set_if_present(p.PPpen, h, g1, std::max(0.0, min4(opb - O - K, PO(41), PO(40), pp)));
  } else if (!p.OPpen.present()) {
    const double bound = (m == 2 || m == 4) ? opb - K : opb;
    set_if_present(p.PPpen, h, g1, std::max(0.0, min4(bound, PO(41), PO(40), pp)));
  } else {
    const double O = std::max(0.0, min4(opb, PO(41), PO(40), op));
    p.OPpen(h, g1) = O;
    set_if_present(p.PPpen, h, g1, std::max(0.0, min4(opb - O, PO(41), PO(40), pp)));
  }
}

void pension_values_for_wealth(ForwardStep& f) {
  if (!has_next_column(f)) return;
  PopulationStore& p = f.job.population;
  const int h = f.h, g1 = f.g1;
  if (!p.OPpen.present() && !p.PPpen.present()) return;
  double price = 0.0;
  if (age(f) < receipt_age(f)) {
    price = pot_unit_price(f);
  } else {
    // Annuities are valued at the price of the next age and year. An adult
    // who is gone next period at the end of the life course has no such
    // price; what it leaves is worth nothing to the unit's next state.
    const Array2<double>& table = f.job.derived.AgeYearDemographicProfiles(2);
    const int next_age = f.work.age_index + 1, next_year = year_index(f) + 1;
    const bool beyond = next_age > table.extent(1) || next_year > table.extent(2);
    if (!(beyond && p.age(h, g1) <= 0.5)) price = annuity_price(f, next_age, next_year);
  }
  if (p.OPpen.present()) set_if_present(p.OPpenb, h, g1, p.OPpen(h, g1) * price);
  if (p.PPpen.present()) set_if_present(p.PPpenb, h, g1, p.PPpen(h, g1) * price);
}
