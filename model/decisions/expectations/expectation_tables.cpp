/*
 * Prepares what an age needs before its cells are worked through: the quadrature rule with its
 * copies per shock, and out-turn tables of the right extents. Both functions first reset their
 * output record, so nothing carries over from the previous age.
 */
#include "decisions/expectations/expectation_tables.h"

#include <algorithm>

#include "core/nint.h"
#include "numerics/gauss_hermite.h"
#include "numerics/state_switches.h"

void init_expectation_quadrature(const Job& job, int age, QuadratureRule& rule) {
  const JobOptions& o = job.options;
  rule = QuadratureRule{};
  const int n = nint(o.ExpectationOptions(4));
  rule.quadrature_point_count = n;
  rule.shock_nodes.resize(std::max(n, 0));
  rule.shock_weights.resize(std::max(n, 0));
  compute_gauss_hermite_rule(n, rule.shock_nodes, rule.shock_weights);
  // With ModelOptions(5) at 60, age 59 goes on and age 60 returns here, leaving both shock counts
  // at 1 and their copies empty. The wage-effect copy below therefore also requires an age under
  // this limit.
  if (age >= nint(o.ModelOptions(5))) return;
  rule.earnings_shock_point_count = n;
  rule.earnings_shock_nodes = rule.shock_nodes;
  rule.earnings_shock_weights = rule.shock_weights;
  if (state_switch::estimated_wage_equation(o) && o.WageEquationParameters(3) > 0.5) {
    rule.wage_effect_shock_point_count = n;
    rule.wage_effect_shock_nodes = rule.shock_nodes;
    rule.wage_effect_shock_weights = rule.shock_weights;
  }
}

void alloc_expectation_arrays(const Job& job, const ExpectationSettings& settings, int age,
                              int next_dimension_count, OutcomeChannels& channels,
                              ExpectationTables& tables) {
  const int nk = std::max(settings.child_group_count, 0);
  tables = ExpectationTables{};
  tables.child_group_children.resize(nk);
  tables.child_group_disability.resize(nk);
  tables.child_group_age.resize(nk);

  // Must run before the sizing, which reads the joint out-turn count and the contribution-rate
  // channel that it settles.
  settle_outcome_channels(job, settings, age, channels);
  const int x = std::max(channels.joint_outcome_count, 0);
  tables.outcome_next_state.resize(x, std::max(next_dimension_count, 0));
  tables.outcome_value_a.resize(x);
  tables.outcome_value_a.fill(-1.0);
  tables.outcome_wage_factor.resize(x);
  const int variants = channels.contribution_rate.active_next == 1 ? 4 : 1;
  // With 10 out-turns, 4 variants and 2 sets the table holds 80 probabilities.
  const int sets = job.options.TransitionOptions(1) > 0.5 ? 2 : 1;
  tables.outcome_probability.resize(x, variants, sets);
}
