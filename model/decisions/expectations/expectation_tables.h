#pragma once
// The per-age records of the expectations: the Gauss-Hermite rule of the
// continuous shocks, and the tables in which each discrete cell lists its
// joint next-period out-turns (weights, next-age state, two per-out-turn
// values) with the cell's per-child-group values. Allocated once per age and
// overwritten cell by cell.

#include <cstdint>

#include "core/arrays.h"
#include "core/job.h"
#include "decisions/expectations/outcome_channels.h"

struct QuadratureRule {
  int quadrature_point_count = 0;
  Vec1<double> shock_nodes, shock_weights;
  // 1 when the shock is absent at the age; the copies are then empty.
  int earnings_shock_point_count = 1;
  Vec1<double> earnings_shock_nodes, earnings_shock_weights;
  int wage_effect_shock_point_count = 1;
  Vec1<double> wage_effect_shock_nodes, wage_effect_shock_weights;
};

struct ExpectationTables {
  // (out-turn, variant 1..D2, probability set 1..D3): D2 = 4 when the
  // contribution rate moves (review variants), D3 = 2 with logit transitions.
  Array3<double> outcome_probability;
  Array2<double> outcome_next_state;  // (out-turn, next-age dimension)
  Vec1<double> outcome_value_a;       // participation value of a decision out-turn, -1 unset
  Vec1<double> outcome_wage_factor;
  Vec1<std::int32_t> child_group_age;  // 999 while the group is not born
  Vec1<double> child_group_children;
  Vec1<double> child_group_disability;

  // The out-turn tests of the decision evaluation, set per cell. The
  // employment test (skip the out-turns whose employment state the decision
  // rules out) is on when the wage discontinuity is a decision pair of the
  // cell; the pension-in-payment test when the pension take-up state moves
  // into the next age (with the penalty and take-up in one state, the wage
  // discontinuity's). Each column is a 1-based column of outcome_next_state,
  // 0 while its test is off.
  int employment_test = 0;
  int employment_test_column = 0;
  int pension_in_payment_test = 0;
  int pension_in_payment_test_column = 0;

  int variant_count() const { return static_cast<int>(outcome_probability.extent(2)); }
  int probability_set_count() const { return static_cast<int>(outcome_probability.extent(3)); }
  int capacity() const { return static_cast<int>(outcome_probability.extent(1)); }
};

// The rule of NINT(ExpectationOptions 4) points, with the earnings copy below
// Emax and the wage-effect copy when the training effect moves the individual
// wage effect.
void init_expectation_quadrature(const Job& job, int age, QuadratureRule& rule);

// Settles the channels of the age, then sizes the tables for its out-turns
// and `next_dimension_count` next-age dimensions.
void alloc_expectation_arrays(const Job& job, const ExpectationSettings& settings, int age,
                              int next_dimension_count, OutcomeChannels& channels,
                              ExpectationTables& tables);
