#pragma once
// A hand-built grid point for the decision evaluation's tests: the tax
// interface's test job (flat prices, no residuals) with a last working age of
// 60, a state vector of wealth and the pension and asset positions the test
// switches on, 3 quadrature nodes, two next-period out-turns over one
// discrete next-age position, and a linear stand-in for the taxes library
// (net income = 0.7 x (earnings + investment income)).


#include <atomic>
#include <string>
#include <vector>

#include "decisions/budget/decision_context.h"
#include "decisions/budget/decision_work.h"
#include "decisions/budget/expectations_adjust.h"
#include "decisions/budget/tax_interface_test_job.h"
#include "numerics/gauss_hermite.h"

inline std::atomic<int> linear_tax_calls{0};

// Net income 0.7 x gross, gross being the earnings and investment income of
// the tax inputs; no costs, benefits or taxes beyond that.
inline void linear_tax_routine(const int*, const int*, const int*, const double* inputs,
                               const int*, const double*, const int*, const double*,
                               double* outputs, const int* output_count) {
  for (int k = 0; k < *output_count; ++k) outputs[k] = 0.0;
  outputs[0] = 0.7 * (inputs[2] + inputs[3] + inputs[6] + inputs[7]);
  linear_tax_calls.fetch_add(1);
}

struct DecisionTestPoint {
  TaxInterfaceTestJob t;
  Array2<double> next_state, expected_adults, annuity, cp2_rate, wage_profile, partner_differential;
  Array3<double> probability;
  Vec1<double> earnings_factor, contribution_flag;
  std::vector<double> child_a{0.0}, child_b{0.0};
  std::vector<int> child_ages{999};
  DecisionContext ctx;
  DecisionWork work;
  std::vector<double> state;  // the grid point's state vector

  explicit DecisionTestPoint(int age = 40, int nodes = 3) : ctx(t.job) {
    JobOptions& o = t.options();
    o.ModelOptions(5) = 60;
    o.PolicyParameters(16) = 0;
    o.ExpectationOptions(1) = 1.0;
    o.ExpectationOptions(4) = nodes;
    o.SinglesParameters(8) = 40, o.SinglesParameters(9) = 20;
    o.CouplesParameters(8) = 75, o.CouplesParameters(15) = 30;
    ctx.period.period = age - TaxInterfaceTestJob::kFirstAge + 1;
    ctx.period.age = age;
    ctx.period.year = 1980 + age;
    ctx.period.years_since_base = ctx.period.year - 2020;
    for (int k = 1; k <= 5; ++k) ctx.period.pension_age[k] = 66;
    ctx.period.pension_age[2] = 55;
    ctx.period.pension_age[3] = 60;
    ctx.period.pension_age[4] = 66;
    ctx.year_index = 1.0;
    ctx.cell.child_values_a = child_a;
    ctx.cell.child_values_b = child_b;
    ctx.cell.child_ages = child_ages;
    set_nodes(nodes);
    // Next age: wealth, the wage and one discrete position (D = 3), two
    // out-turns.
    ctx.layout.next_count = 3;
    ctx.layout.next_discrete = 1;
    ctx.layout.next.wage = 2;
    next_state.resize(2, 3);
    next_state(1, 3) = 0.0;
    next_state(2, 3) = 1.0;
    probability.resize(2, 1, 1);
    probability(1, 1, 1) = 0.4;
    probability(2, 1, 1) = 0.6;
    earnings_factor.resize(2);
    earnings_factor.fill(1.0);
    contribution_flag.resize(2);
    contribution_flag.fill(-1.0);
    ctx.outturns.count = 2;
    ctx.outturns.next_state = &next_state;
    ctx.outturns.probability = &probability;
    ctx.outturns.earnings_factor = &earnings_factor;
    ctx.outturns.contribution_flag = &contribution_flag;
    ctx.run.max_points = 2 * nodes * nodes * nodes;
    // Profile wages: a flat log-wage profile, persistence 1, spread 0.04.
    o.SinglesParameters(1) = 1, o.SinglesParameters(3) = 0.04;
    o.StatePensionOptions(7) = 0.01, o.StatePensionOptions(8) = 1000;
    o.schedules.column1.resize(TaxInterfaceTestJob::kAges);
    o.schedules.column2.resize(TaxInterfaceTestJob::kAges);
    wage_profile.resize(TaxInterfaceTestJob::kAges, 1);
    for (int role = 1; role <= 14; ++role) ctx.run.wage_factors[role] = &wage_profile;
    for (int role = 1; role <= 28; ++role) ctx.run.wage_profiles[role] = &wage_profile;
    expected_adults.resize(TaxInterfaceTestJob::kAges, 1);
    expected_adults.fill(1.0);
    ctx.run.expected_adults = &expected_adults;
    ctx.tax_routine = linear_tax_routine;
    state = {0.0};
  }

  void set_nodes(int nodes) {
    ctx.quadrature.node_count = nodes;
    ctx.quadrature.wage_node_count = nodes;
    Vec1<double> z(nodes), wt(nodes);
    compute_gauss_hermite_rule(nodes, z, wt);
    for (int i = 1; i <= nodes; ++i) {
      ctx.quadrature.nodes[i] = z(i);
      ctx.quadrature.weights[i] = wt(i);
    }
  }

  // Sizes the work arrays and writes the grid point and option combination.
  void prepare(int employment1 = 1, int employment2 = 0) {
    work.reserve(decision_int_length(ctx.outturns.count),
                 decision_real_length(ctx.layout.next_count, ctx.run.max_points),
                 ctx.run.max_points, ctx.layout.next_count, 20);
    work.int_state.fill(0);
    work.real_state.fill(0.0);
    work.int_state(int_slot::kStateCount) = static_cast<int>(state.size());
    for (std::size_t p = 0; p < state.size(); ++p)
      work.real_state(real_slot::kState + static_cast<int>(p)) = state[p];
    work.int_state(int_slot::kEmployment1) = employment1;
    work.int_state(int_slot::kEmployment2) = employment2;
    work.int_state(int_slot::kUnemploymentPass) = 1;
    work.real_state(real_slot::kHours) = 37.5;
    work.real_state(real_slot::kEarningsFactor1) = employment1 > 0 ? 37.5 : 0.0;
    work.real_state(real_slot::kEarningsFactor2) = employment2 > 0 ? 37.5 : 0.0;
  }

  // A first call with no chosen component.
  int evaluate_fixed(int first_call = 1) {
    int status = 0;
    const double consumption[1] = {0.0};
    EXPECTATIONS_ADJUST(ctx, 1, consumption, work, first_call, 0, 0, 0, status);
    return status;
  }
};
