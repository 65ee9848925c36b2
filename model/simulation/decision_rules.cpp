/*
 * Stands in for the decision rules of a simulated age: starting or setting up a pass stops the
 * program, releasing does nothing.
 */
#include "simulation/decision_rules.h"

#include "core/fatal.h"

void start_decision_rule_pass(Job&, SimulationWork&, int) {
  internal_error("the decision rules of the simulated age are not available");
}
void set_up_age_decision_rules(Job&, SimulationWork&, const DecisionRulePassState&) {
  internal_error("the decision rules of the simulated age are not available");
}
void release_decision_rules(Job&, SimulationWork&) {}
