// The pension values carried through the period: the pension income paid, the
// growth of the pots (or of the annuities in payment), and the tests that keep
// each value, with the period's contributions added, within the upper bound of
// the next age's state grid. Contributions that would pass a bound are scaled
// down so the value lands on it; a value already above it takes none.

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/text.h"
#include "simulation/forward/forward_pension_terms.h"
#include "simulation/forward/forward_pensions.h"

using namespace forward_pension;

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void bad_stochastic_return(const ForwardStep& f,
                                                                  double risky, double G) {
  fatal_stop({format("the personal pension pot of row %d cannot be grown in %d: the gross risky "
                     "return is %g, its centre (ExpectationOptions element 8) %g, its scale "
                     "(element 9) %g and the pot's gross return %g,",
                     f.h, f.record(6), risky, f.job.options.ExpectationOptions(8),
                     f.job.options.ExpectationOptions(9), G),
              "positive values were expected"});
}

// Gross return of the personal pot before receipt, net of the category's
// charge, and log-normal around it when the personal pot is stochastic.
double personal_pot_growth(const ForwardStep& f) {
  const JobOptions& o = f.job.options;
  const OptionRecord& PO = o.PensionOptions;
  double G = 1.0 + PO(36);
  if (PO(14) > 0.5) G -= PO(123 + contribution_category(f));
  if (o.ModelOptions(26) * PO(15) > 0.1) {
    const Vec1<double>& risky_r = f.job.derived.MacroYearSeries(1);
    const int yi = year_index(f);
    const double risky = yi >= 1 && yi <= risky_r.size() ? risky_r(yi) : -999.0;
    const double centre = o.ExpectationOptions(8), scale = o.ExpectationOptions(9);
    if (!(risky > 0.0 && centre > 0.0 && scale != 0.0 && G > 0.0))
      bad_stochastic_return(f, risky, G);
    const double z = (std::log(risky) - std::log(centre)) / scale;
    const double sigma = PO(37);
    G = std::exp(z * sigma + std::log(G) - sigma * sigma * 0.5);
  }
  return G;
}

}  // namespace

void pension_income(ForwardStep& f) {
  PopulationStore& p = f.job.population;
  const int A = age(f), RA = receipt_age(f);
  double income = 0.0;
  if (A == RA)
    income = f.s.op_value + f.s.pp_value;
  else if (A > RA)
    income = value_or_zero(p.OPpen, f.h, f.g) + value_or_zero(p.PPpen, f.h, f.g);
  p.peninc(f.h, f.g) = income;
}

void grow_pension_values(ForwardStep& f) {
  ForwardStepContext& s = f.s;
  if (age(f) < receipt_age(f)) {
    s.pp_value *= personal_pot_growth(f);
    s.op_value *= f.factors(1);
  } else {
    const double G = 1.0 + f.job.options.PensionOptions(164);
    s.op_value *= G;
    s.pp_value *= G;
  }
}

void pension_bound_tests(ForwardStep& f) {
  PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const int h = f.h, g = f.g;
  const bool occupational = f.job.options.ModelOptions(11) > 0.5;
  const bool in_payment = age(f) >= receipt_age(f);
  const int m = f.job.settings.pension_state_mode;
  const double K = cp2_term(f, s.cp2_value);

  // Pension wealth: the occupational pot, or every annuity once in payment,
  // counting the earnings-related state pension where the state space does.
  if (occupational || in_payment) {
    const double bound = s.op_pot_bound;
    const bool with_cp2 = m == 3 || ((m == 2 || m == 4) && in_payment);
    const double V = s.op_value + (in_payment ? s.pp_value : 0.0) + (with_cp2 ? K : 0.0);
    auto set_to_bound = [&] {
      if (occupational) {
        s.op_value = with_cp2 ? std::max(0.0, bound - K) : bound;
        if (in_payment) {
          s.pp_employee_contribution = 0.0;
          set_if_present(p.PPcont, h, g, 0.0);
          s.pp_value = 0.0;
        }
      } else {
        s.pp_value = (m == 2 || m == 4) ? std::max(0.0, bound - K) : bound;
      }
    };
    if (V > bound) {
      if (occupational) {
        s.op_employee_contribution = 0.0;
        set_if_present(p.OPcont, h, g, 0.0);
      } else {
        s.pp_employee_contribution = 0.0;
        set_if_present(p.PPcont, h, g, 0.0);
      }
      set_to_bound();
    } else {
      const double C =
          value_or_zero(p.OPcont, h, g) + (in_payment ? value_or_zero(p.PPcont, h, g) : 0.0);
      if (V + C > bound) {
        const double factor = (bound - V) / C;
        scale_if_present(p.OPcont, h, g, factor);
        s.op_employee_contribution *= factor;
        if (in_payment) {
          scale_if_present(p.PPcont, h, g, factor);
          s.pp_employee_contribution *= factor;
        }
        set_to_bound();
      } else {
        s.op_value = p.OPcont.present() ? s.op_value + p.OPcont(h, g) : 0.0;
        if (in_payment) s.pp_value += value_or_zero(p.PPcont, h, g);
      }
    }
  }

  // The personal pot before receipt.
  if (!in_payment && f.job.options.ModelOptions(26) > 0.5) {
    const double bound = s.pp_pot_bound;
    const double V = s.pp_value + (m == 4 ? K : 0.0);
    auto set_to_bound = [&] { s.pp_value = m == 4 ? std::max(0.0, bound - K) : bound; };
    if (V > bound) {
      s.pp_employee_contribution = 0.0;
      set_if_present(p.PPcont, h, g, 0.0);
      set_to_bound();
    } else {
      const double C = value_or_zero(p.PPcont, h, g);
      if (V + C > bound) {
        const double factor = (bound - V) / C;
        scale_if_present(p.PPcont, h, g, factor);
        s.pp_employee_contribution *= factor;
        set_to_bound();
      } else {
        s.pp_value += C;
      }
    }
  }

  p.ppc(h, g) = s.op_employee_contribution + s.pp_employee_contribution;
}
