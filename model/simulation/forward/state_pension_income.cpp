// State pension paid in the period and the rights carried to the next: the
// earnings-related pension from the private receipt age, the basic pension
// from the state pension age by the qualifying years held (a couple's rate
// when that is the larger), and the indexation of the earnings-related right.

#include <algorithm>

#include "core/fatal.h"
#include "core/text.h"
#include "simulation/forward/forward_pension_terms.h"
#include "simulation/forward/forward_pensions.h"

using namespace forward_pension;

namespace {

// Weekly basic pension of Y qualifying years for a unit of n adults.
double basic_pension(const OptionRecord& PO, double Y, double n) {
  const double F = PO(95), full = PO(93), couple = PO(94), minimum = PO(122);
  if (!(F > 0.0))
    fatal_stop({format("PensionOptions element 95 (years of a full basic state pension) is %g,", F),
                "a positive number of years was expected"});
  if (Y <= F) {
    if (Y < minimum - 1e-5) return 0.0;
    return full < (n - 1.0) * couple ? Y * couple / F : Y * full / F;
  }
  if (n < 1.5) return full;
  if (Y - F >= minimum - 1e-5) return std::max(std::min(2.0, Y / F) * full, couple);
  return std::max(couple, full);
}

}  // namespace

void state_pension_income_and_indexation(ForwardStep& f) {
  const PopulationStore& p = f.job.population;
  const OptionRecord& PO = f.job.options.PensionOptions;
  ForwardStepContext& s = f.s;
  const int h = f.h, g = f.g;
  const int A = age(f), RA = receipt_age(f);
  s.state_pension_income = A >= RA && p.cp2.present() ? p.cp2(h, g) : 0.0;
  if (A >= state_pension_age(f) && basic_state_pension_on(PO))
    s.state_pension_income +=
        basic_pension(PO, value_or_zero(p.cp1, h, g), p.na(h, g)) * f.factors(6);
  s.cp1_years += s.cp1_accrual;
  if (earnings_related_pension_on(PO))
    s.cp2_value = s.cp2_value * (1.0 + (A < RA ? PO(109) : PO(110))) + s.cp2_accrual;
}

void store_state_pension_income(ForwardStep& f) {
  set_if_present(f.job.population.cpinc, f.h, f.g, f.s.state_pension_income);
}

void next_state_pension_rights(ForwardStep& f) {
  if (!has_next_column(f)) return;
  PopulationStore& p = f.job.population;
  set_if_present(p.cp1, f.h, f.g1, f.s.cp1_years);
  set_if_present(p.cp2, f.h, f.g1, f.s.cp2_value);
}

void bound_qualifying_years(ForwardStep& f) {
  PopulationStore& p = f.job.population;
  const JobOptions& o = f.job.options;
  if (!has_next_column(f) || !p.cp1.present() || !basic_state_pension_on(o.PensionOptions)) return;
  const double cap = o.StatePensionOptions(6);
  const double C = o.ModelOptions(18) > 0.5 && p.na(f.h, f.g) < 1.5 ? 0.5 * cap : cap;
  p.cp1(f.h, f.g1) = std::min(C, std::max(0.0, p.cp1(f.h, f.g1)));
}
