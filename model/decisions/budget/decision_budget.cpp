#include <algorithm>
#include <cmath>

#include "core/nint.h"
#include "decisions/budget/decision_phases.h"
#include "decisions/budget/tax_input_builder.h"

namespace {

// 50000 a year, as a weekly amount: the cap of deflated net income in the
// indirect-tax intercept.
constexpr double kIndirectTaxIncomeCap = 961.5384615384615;

TaxPrepArguments budget_arguments(const DecisionContext& ctx, const DecisionWork& w) {
  const JobOptions& o = ctx.job.options;
  const DecisionEvaluation& ev = w.ev;
  TaxPrepArguments in;
  in.age = ctx.period.age;
  in.year = ctx.period.year;
  in.pension_age = ctx.period.pension_age[1];
  if (o.PensionOptions(21) < 0.5 && o.PensionOptions(22) > 0.5) {
    in.state_pension_addition_single = o.PensionOptions(93) * o.PolicyParameters(182);
    in.state_pension_addition_couple = o.PensionOptions(94) * o.PolicyParameters(182);
  }
  in.liquid_wealth = ev.node[kWealthNodes][1];
  in.isa_balance = ev.isa_at_entry;
  in.isa_contribution = ev.B;
  in.wage_rate = ev.wage_rate1;
  in.earnings1 = ev.earnings1;
  in.earnings2 = ev.earnings2;
  in.pension_income = ev.pension_income;
  in.state_pension_income = ev.state_pension_income;
  in.housing_return_factor = o.ExpectationOptions(2);
  in.borrowing_rate = o.ExpectationOptions(6);
  in.borrowing_rate_ceiling = o.ExpectationOptions(7);
  in.employee_contribution1 = ev.op_employee;
  in.employee_contribution2 = ev.pp_employee;
  in.total_contribution1 = ev.op_total;
  in.total_contribution2 = ev.pp_total;
  in.employment1 = w.int_state(int_slot::kEmployment1);
  in.employment2 = w.int_state(int_slot::kEmployment2);
  in.education = ev.graduate;
  in.health1 = ctx.cell.health1;
  in.health2 = ctx.cell.health2;
  in.pension_status = ctx.cell.pension_status;
  in.caring = ctx.cell.carer;
  in.adults = ctx.cell.adults;
  in.children = ctx.cell.children;
  in.ni_switch = ev.exclusion;
  in.tax_residual_switch = nint(o.PolicyParameters(16));
  in.takeup_draw = in.ownership_draw = in.mortgage_draw = -1.0;
  in.self_employment = ctx.cell.self_employed;
  in.child_values_a = ctx.cell.child_values_a;
  in.child_values_b = ctx.cell.child_values_b;
  in.child_ages = ctx.cell.child_ages;
  return in;
}

// Safe gross return: one for all, or one per birth cohort from element 35.
double safe_return(const DecisionContext& ctx) {
  const OptionRecord& EO = ctx.job.options.ExpectationOptions;
  return EO(34) < 0.5 ? EO(1) : EO(34 + ctx.cell.cohort);
}

// One tax calculation with gross return r and ISA return `isa_return`, into
// node `node` of the four results.
void tax_node(const DecisionContext& ctx, DecisionWork& w, TaxPrepArguments& in, double r,
              double isa_return, double deflator, int node) {
  const Job& job = ctx.job;
  const JobOptions& o = job.options;
  DecisionEvaluation& ev = w.ev;
  in.wealth_return_factor = r;
  in.other_income = isa_return;
  double other_committed = 0.0, housing_return = 0.0;
  TaxPrepOptional optional;
  optional.housing_return_uncounted = &housing_return;
  const std::span<double> inputs(w.tax_inputs.data(), static_cast<std::size_t>(w.tax_inputs.size()));
  TAX_PREP(job, in, inputs, other_committed, optional);
  const int output_count = job.settings.tax_output_count;
  std::span<double> outputs(w.tax_outputs.data(), static_cast<std::size_t>(output_count));
  std::fill(outputs.begin(), outputs.end(), 0.0);
  TAX_WRP(in.age, in.year, kTaxInputCount, inputs.data(), o.PolicyParameters.length(),
          o.PolicyParameters.data(), job.settings.tax_schedule_rows, o.TaxScheduleTable.data(),
          outputs.data(), output_count, ctx.tax_routine);
  ++ev.tax_calls;
  TaxOutputsInModelPrices split;
  split_tax_outputs_to_model_prices(job, outputs, split);
  ev.node[kResourceNodes][node] = split.net_income + housing_return;
  ev.node[kCommittedNodes][node] =
      ev.training_cost1 + split.cost1 + split.cost2 + split.cost3 + other_committed;
  ev.node[kInterceptNodes][node] =
      ev.k1 * std::min(split.net_income * deflator, kIndirectTaxIncomeCap) + ev.k0;
  ev.node[kSlopeNodes][node] = ev.k2;
}

}  // namespace

void compute_decision_budget(const DecisionContext& ctx, DecisionWork& w) {
  const JobOptions& o = ctx.job.options;
  DecisionEvaluation& ev = w.ev;
  const double d = 1.0 / std::pow(1.0 + o.IndirectTaxParameters(2), ctx.period.years_since_base);
  TaxPrepArguments in = budget_arguments(ctx, w);
  const double r0 = safe_return(ctx);
  const double C = ev.C;
  if (C < 0.00001 && ev.stochastic_isa == 0) {
    tax_node(ctx, w, in, r0, ev.node[kIsaReturnNodes][1], d, 1);
    for (int vec = kResourceNodes; vec <= kSlopeNodes; ++vec)
      for (int i = 2; i <= ev.nodes_in_use; ++i) ev.node[vec][i] = ev.node[vec][1];
  } else {
    // Every node's call reads its own ISA return: a return computed on one
    // node (deterministic) first reaches all nodes, so none is taxed as if
    // the balance earned nothing. The node that draws the risky return is
    // the node that drew the ISA return: the two are perfectly correlated.
    open_node_dimension(ctx, ev, {});
    const int n = ctx.quadrature.node_count;
    const OptionRecord& EO = o.ExpectationOptions;
    for (int i = 1; i <= n; ++i) {
      double r = r0;
      if (C > 0.00001)
        r = (1.0 - C) * r0 + C * std::exp(std::log(EO(8)) + EO(9) * ctx.quadrature.nodes[i]);
      tax_node(ctx, w, in, r, ev.node[kIsaReturnNodes][i], d, i);
    }
  }
  for (int i = 1; i <= ev.nodes_in_use; ++i) ev.node[kResourceNodes][i] -= ev.B;
}
