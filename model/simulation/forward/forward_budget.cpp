#include "simulation/forward/forward_budget.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "events/event_table_reads.h"
#include "population/total_wealth.h"
#include "simulation/forward/forward_step_reads.h"
#include "simulation/forward/indirect_taxes.h"

using namespace forward_reads;

namespace {

// The proceeds of a business sold for b after the tax bands of the sale.
double business_sale_proceeds(const ForwardStep& f, double b) {
  const OptionRecord& seo = f.job.options.SelfEmploymentOptions;
  const double scale =
      table_at(f.job.derived.FinancialYearTable, "FinancialYearTable", year_index(f), 5);
  const double T1 = seo(11) / 52.0 * scale, T2 = seo(14) / 52.0 * scale;
  if (b < T1) return b;
  if (b < T2) return T1 + (b - T1) * (1.0 - seo(13));
  return T1 + (T2 - T1) * (1.0 - seo(13)) + (b - T2) * (1.0 - seo(12));
}

}  // namespace

void business_wealth_and_unemployment_account(ForwardStep& f) {
  const JobOptions& o = f.job.options;
  PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const OptionRecord& seo = o.SelfEmploymentOptions;

  s.available_wealth = s.wealth_now;
  if (seo(1) * seo(3) > 0.5 && p.obw.present()) {
    const double b =
        s.semp_now > 0.5
            ? below_next_upper(f, 7, p.obw(f.h, f.g) * f.factors(3) + p.labinc(f.h, f.g) * seo(6))
            : 0.0;
    if (s.semp_now > 0.5 && s.semp_next < 0.5) {
      s.available_wealth = s.wealth_now + business_sale_proceeds(f, b);
      p.obw(f.h, f.g1) = 0.0;
    } else {
      p.obw(f.h, f.g1) = b;
    }
  }

  if (f.job.settings.employment_option_mode == 1 && p.unempins.present()) {
    const double U = p.unempins(f.h, f.g);
    const double grown = (1.0 + o.EmploymentOptions(31)) * U + s.ui_contribution_ref;
    if (p.emp1(f.h, f.g) > 0.5 && s.semp_now < 0.5) {
      if (s.semp_next < 0.5) {
        p.unempins(f.h, f.g1) = grown;
      } else {
        p.unempins(f.h, f.g1) = 0.0;
        s.available_wealth += grown;
      }
    } else {
      p.unempins(f.h, f.g1) = 0.0;
      s.available_wealth += U;
    }
    p.unempins(f.h, f.g1) = below_next_upper(f, 10, p.unempins(f.h, f.g1));
  }
}

void next_savings_balance(ForwardStep& f) {
  PopulationStore& p = f.job.population;
  if (f.job.options.ModelOptions(47) <= 0.5 || !p.isa.present() || !p.isa_cont.present()) return;
  const double grown = p.isa(f.h, f.g) * f.factors(2);
  // A withdrawal beyond the grown balance takes the balance and no more; in
  // the last column held the limit still binds the period's spending.
  if (p.isa_cont(f.h, f.g) < -grown) p.isa_cont(f.h, f.g) = -grown;
  if (has_next_column(f)) p.isa(f.h, f.g1) = p.isa_cont(f.h, f.g) + grown;
}

void last_column_available_wealth(ForwardStep& f) {
  // Whether a business is sold or an unemployment account paid out follows
  // from next period's status, which the last column does not have: both
  // stay where they are, outside the wealth that pays for the period.
  f.s.available_wealth = f.s.wealth_now;
}

namespace {

// The spending taxed by the indirect taxes comes with the consumption; a
// consumption of c gives the unit's indirect taxes at c (stored with it).
double indirect_taxes_at(ForwardStep& f, double consumption) {
  PopulationStore& p = f.job.population;
  p.cons(f.h, f.g) = consumption;
  return f.job.options.IndirectTaxParameters(1) > 0.5
             ? compute_unit_indirect_taxes(f.job, f.h, f.g, f.g, f.record, f.s.education_level)
             : 0.0;
}

void mark_consumption_cut(ForwardStep& f, double planned, double kept) {
  Array2<ConsumptionStep>& steps = f.work.consumption_steps;
  if (steps.size() == 0) return;
  if (f.h > steps.extent(1) || f.g > steps.extent(2))
    internal_error("the consumption steps hold " + std::to_string(steps.extent(1)) +
                   " rows and " + std::to_string(steps.extent(2)) + " columns, not row " +
                   std::to_string(f.h) + " in column " + std::to_string(f.g));
  steps(f.h, f.g) = ConsumptionStep{planned, kept, true};
}

}  // namespace

double resources_before_consumption(const ForwardStep& f) {
  const PopulationStore& p = f.job.population;
  const std::int32_t h = f.h, g = f.g;
  const double saving = p.isa.present() && p.isa_cont.present() ? p.isa_cont(h, g) : 0.0;
  return f.s.available_wealth + p.net(h, g) + p.hsguret(h, g) - p.comexcc(h, g) -
         p.comexhl(h, g) - p.comexhs(h, g) - p.comexot(h, g) - saving;
}

void keep_consumption_within_resources(ForwardStep& f) {
  PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const double planned = p.cons(f.h, f.g);
  s.indirect_tax_total = indirect_taxes_at(f, planned);
  // Consumption is what the unit can pay for, in every period alike: a unit
  // whose consumption and the indirect taxes on it would take its wealth
  // below the lower bound consumes less, down to nothing, so that the bound
  // is not a source of money. Consumption interpolated between grid points
  // that chose different work can exceed the resources of the unit's own
  // work where benefits are withdrawn against earnings.
  const double lower = next_lower(f, 1);
  const double resources = resources_before_consumption(f);
  const auto left = [&](double c, double indirect) { return resources - c - indirect; };
  if (lower == kUnusedBound || !(planned > 0.0) || left(planned, s.indirect_tax_total) >= lower) {
    mark_consumption_cut(f, planned, planned);
    return;
  }
  double kept = std::max(0.0, resources - lower);
  double indirect = indirect_taxes_at(f, kept);
  if (indirect > 0.0 && kept > 0.0) {
    // The indirect taxes grow with spending: the largest consumption that
    // the resources pay for with its taxes, by halving between nothing
    // (paid for whenever any consumption is) and the consumption that pays
    // for itself alone.
    double low = 0.0, high = kept;
    for (int halving = 0; halving < 64 && high - low > 1e-9 * planned; ++halving) {
      const double mid = 0.5 * (low + high);
      if (left(mid, indirect_taxes_at(f, mid)) >= lower)
        low = mid;
      else
        high = mid;
    }
    kept = low;
    indirect = indirect_taxes_at(f, kept);
  }
  s.indirect_tax_total = indirect;
  mark_consumption_cut(f, planned, kept);
}

double composition_factor(double adults_now, double adults_next, double x) {
  if (adults_now == adults_next) return 1.0;
  const double p = adults_next - 1.0, q = adults_now - 1.0;
  const double denominator = q * (1.0 - x) + x;
  if (!(denominator > 0.0))
    fatal_stop({"a retained share of " + std::to_string(x) +
                    " (ExpectationOptions) for a unit of " + std::to_string(adults_now) + " adults",
                "expected a share above 0 to carry the unit's stocks into a unit of " +
                    std::to_string(adults_next) + " adults"});
  return (p * (1.0 - x) + x) / denominator;
}

void next_period_wealth(ForwardStep& f) {
  const JobOptions& o = f.job.options;
  PopulationStore& p = f.job.population;
  const ForwardStepContext& s = f.s;
  const std::int32_t h = f.h, g = f.g, g1 = f.g1;
  double W = resources_before_consumption(f) - p.cons(h, g) - s.indirect_tax_total;

  // Adults not simulated one by one: past the state pension age the unit's
  // stocks follow the change of its adult count. A unit without adults next
  // period has ended and keeps its stocks for whoever inherits them.
  const double now = p.na(h, g), next = p.na(h, g1);
  if (age(f) >= state_pension_age(f) && o.ModelOptions(18) <= 0.5 && next >= 0.5) {
    const OptionRecord& ex = o.ExpectationOptions;
    const double wealth_factor = composition_factor(now, next, ex(18));
    const double pension_factor = composition_factor(now, next, ex(22));
    W *= wealth_factor;
    for (StoreArray2* a : {&p.OPpen, &p.PPpen, &p.cp1, &p.cp2})
      if (a->present()) (*a)(h, g1) *= pension_factor;
    if (p.obw.present()) p.obw(h, g1) *= wealth_factor;
    if (p.isa.present()) p.isa(h, g1) *= composition_factor(now, next, ex(31));
  }
  p.w(h, g1) = within_next_bounds(f, 1, W);
}

void bound_savings_and_business(ForwardStep& f) {
  PopulationStore& p = f.job.population;
  if (p.isa.present()) p.isa(f.h, f.g1) = below_next_upper(f, 9, p.isa(f.h, f.g1));
  if (p.obw.present()) p.obw(f.h, f.g1) = below_next_upper(f, 7, std::max(0.0, p.obw(f.h, f.g1)));
}

void total_wealth(ForwardStep& f) { set_total_wealth(f.job.population, f.h, f.g1); }
