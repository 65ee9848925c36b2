#pragma once
// Channels chosen by the benefit unit rather than drawn: the out-turns are
// doubled into a value-0 and a value-1 half that either both keep the full
// weight (a decision pair) or leave the weight on the one possible value.

#include "decisions/expectations/disc_exp.h"

enum class DecisionCase { kPair, kFixedAtZero, kFixedAtOne };

// The fixed value `value` (0 or 1) as a case.
inline DecisionCase fixed_at(int value) {
  return value == 0 ? DecisionCase::kFixedAtZero : DecisionCase::kFixedAtOne;
}

// Doubles the list on dimension d and steps down. `live_variants` weight
// columns of set 1 are copied or set to 0 (the others still hold their
// starting values); the participation values travel with the copies when
// `copy_value_a` holds.
void decision_outcome_split(DiscExpFrame& f, const char* stage, DecisionCase c, int live_variants,
                            bool copy_value_a);
