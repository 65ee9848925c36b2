#pragma once
// The continuous choices of one grid point and option combination:
// consumption and the optional components (pension contribution rate,
// tax-favoured saving, risky share) that maximise the value of the benefit
// unit, found by the derivative-free optimiser on minus the decision value.
// Runs on every thread of the grid-point loop; everything it writes belongs
// to the calling thread's scratch, which it never allocates once sized.

#include <array>
#include <cstdint>

#include "core/console.h"
#include "core/job.h"
#include "decisions/budget/candidate_decision.h"
#include "decisions/budget/decision_context.h"
#include "decisions/budget/decision_value.h"
#include "decisions/budget/decision_work.h"
#include "decisions/optimiser/optimiser_workspace.h"

// One thread's scratch, allocated once per thread and reused for every
// point, combination and cell.
struct ChoiceScratch {
  DecisionWork work;
  DecisionValueScratch value;
  OptimiserWorkspace optimiser;
  // The choice vector and its bounds for n = 1..4 choices, at index n: the
  // evaluation takes the number of choices from the length of x.
  std::array<Vec1<double>, 5> x, lower, upper;
  // Counts for the benchmark and the tests.
  long optimiser_evaluations = 0;  // trials valued by the optimiser's objective
  long tax_calls = 0;              // TAX_WRP calls of the outcome evaluations
  // Tests: every point starts with its stored expectation points not a
  // number, so that a read of one the point did not write shows.
  bool poison_stored_points = false;
  ChoiceScratch() {
    for (int n = 1; n <= 4; ++n) x[n].resize(n), lower[n].resize(n), upper[n].resize(n);
  }
};

// What the choices of a cell read besides the point; fixed for the cell.
struct ChoiceCell {
  const Job& job;
  const DecisionContext& ctx;
  const DecisionValueInputs& value_inputs;
  Console& console;  // the optimiser's messages
  int int_length = 0, real_length = 0;
  int age = 0;
  int last_working_age = 0, last_age = 0;  // ModelOptions elements 5 and 7, rounded
  int year_row = 1;  // FinancialYearTable row of the year
  double adults = 1.0;
  int contribution_class = 0;
  bool self_employed = false;
  bool pension_in_payment = false;
  int isa_position = 0;  // position of the ISA balance in the state vector, 0 when absent
  double ft_column10 = 0.0, ft_column11 = 0.0;  // FinancialYearTable(year, 10) and (year, 11)
};

ChoiceCell make_choice_cell(const Job& job, const DecisionContext& ctx,
                            const DecisionValueInputs& value_inputs, Console& console,
                            int int_length, int real_length);

// The option combination and the point.
struct ChoiceRequest {
  const double* state = nullptr;  // D values
  int D = 0;
  double training_state = 0.0;
  double leisure = 1.0, hours = 0.0, factor1 = 0.0, factor2 = 0.0;
  int employment1 = 0, employment2 = 0, unemployment_pass = 1, training = 0;
  double training_share = 0.0;
  int regime = 0;   // contribution regime 0, 1 or 2
  int take_up = 0;  // pension take-up flag
};

// In/out start values of the components.
struct ChoiceComponents {
  double risky_share = 0.0;
  double contribution_rate = 0.0;
  double companion_rate = 0.0;  // set to 0 when contributions are switched off
  double isa_contribution = 0.0;
};

struct ChoiceResult {
  double consumption = 0.0;
  double value = -999.0;
  double further1 = 0.0, further2 = 0.0;
};

void CONTINUOUS_CHOICE(const ChoiceCell& cell, const ChoiceRequest& request,
                       ChoiceComponents& components, ChoiceResult& result, ChoiceScratch& scratch);
