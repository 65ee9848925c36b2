#pragma once
// The net income of a reduced-form unit in the forward direction, through the
// tax-benefit calculator: its wealth and pension income (with the lump sums
// of the year its pension is first received), savings account, pension
// contributions, state pension, returns, children, inheritance and housing
// history, at the wages of its precomputed wage results. A unit left with
// almost no income and wealth is evaluated again, first with its reference
// adult at work (when it can work) or without the take-up draw of benefits,
// then without both; the last evaluation gives the value.

#include <vector>

#include "core/job.h"
#include "decisions/budget/tax_wrapper.h"
#include "simulation/reduced_forms/reduced_form_units.h"

// Storage of the evaluations of one thread, sized once.
struct ReducedFormTaxScratch {
  explicit ReducedFormTaxScratch(const Job& job);
  std::vector<double> tax_inputs;
  std::vector<double> tax_outputs;
  std::vector<double> children;
  std::vector<double> disabled_children;
};

// Net income of the unit whose reference adult is `row`; may set its
// employment code, wages and take-up draw as the repeated evaluations leave
// them. Writes only that row's cells.
double reduced_form_net_income(Job& job, SimulationWork& work, const ReducedFormUnit& unit, int row,
                               const AgeStateBounds& bounds, ReducedFormTaxScratch& scratch);
