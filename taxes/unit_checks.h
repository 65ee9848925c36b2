#pragma once
// Checks of a call's inputs that every regime relies on, and the search for
// the input behind an output that is not finite.

namespace taxes {

// Probabilities of ten health states add up to 1 within 0.00001, the limit
// taken as written: a sum of 1.00001 held in binary lies a few 1e-17 above
// it and still passes. A NaN sum fails. Every regime uses this one test.
bool health_states_sum_to_one(const double* first_state);

// The input count (119), then the counts the regimes turn into whole states
// or weights: adults (1 to 2), children (0 to 100), the dependants by age
// (0 to 100 each), the health-state probabilities (0 or more, each adult's
// summing to 1) and the probabilities of ownership, mortgage and take-up
// (0 to 1) with the take-up draw, and that the amounts whose NaN could
// vanish from the outputs (wealth, investment income, flags, the health
// cost) are finite. Stops the program on the first failure, naming the
// element and its value.
void check_tax_inputs(int input_count, const double* inputs);

// The regime of a call as a message names it, from the rounded country code
// and the UK tax function code.
const char* regime_name(int country, double tax_function);

// Stops the program when any of the 20 outputs is not finite, naming the
// regime, the output and the first non-finite input element, policy
// parameter or tax schedule table cell; the inputs are searched only then.
void check_outputs_finite(const char* regime, const double* outputs, const double* inputs,
                          int parameter_count, const double* policy_parameters, int table_rows,
                          const double* tax_schedule_table);

}  // namespace taxes
