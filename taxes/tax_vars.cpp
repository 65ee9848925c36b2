/*
 * Runs one tax call from raw arrays to 20 outputs, with policy parameter 8 choosing the country
 * and parameter 15 the UK rule set. Most calls fill the thread's shared input block, run one
 * routine on it, then turn its net income into the final one in post_process; UK functions 5 and 6
 * skip the block and that last step. Results gather in a CallResults and are checked before the
 * caller's array is written.
 */
#include "tax_vars.h"

#include <algorithm>
#include <cmath>

#include "regimes.h"
#include "shared_inputs.h"
#include "tax_outputs.h"
#include "tax_stop.h"
#include "tax_views.h"
#include "taxable_pension_share.h"
#include "unit_checks.h"

namespace taxes {
namespace {

struct CallResults {
  // Read only by post_process; UK functions 5 and 6 leave it at zero and fill final_net_income
  // directly.
  double routine_net_income = 0.0;
  double final_net_income = 0.0;
  double cost1 = 0.0;
  double cost2 = 0.0;
  double cost3 = 0.0;
  BenefitVector benefits;
  TaxVector taxes;
};

int country_tax_code(const PolicyView& policy) {
  const double code = policy(8);
  // Tested before rounding, since converting a real outside the range of int is undefined.
  if (!representable_as_int(code)) tax_fatal_stop({"call to invalid country tax code"});
  return round_half_away(code);
}

// UK tax functions 5 and 6 read the vector themselves and do their own
// post-processing; everything else goes through the shared input block.
bool self_contained_regime(int country, double tax_function) {
  // There is no upper bound: a UK tax function of 7 also skips the unpacking, then ends in
  // tax_function_not_defined.
  return country == 1 && tax_function >= 4.5;
}

[[noreturn]] void tax_function_not_defined() {
  tax_fatal_stop({"tax function not defined - please check value in cell AO16",
                  "and restart the simulation"},
                 "Press enter to exit");
}

void post_process(int age, const PolicyView& policy, CallResults& r) {
  const SharedInputBlock& in = shared_input_block();
  // With elements 3 and 4 at 100 and 20 and parameter 66 at 0.5, the deduction is 60.
  const double deduction = (in.e[3] + in.e[4]) * policy(66);
  r.taxes(9) = deduction;
  double net = r.routine_net_income - deduction;
  // Added before the comparison with parameter 14, so that test sees net income after both
  // adjustments.
  net += (in.e[15] + in.e[16]) * (1.0 - taxable_pension_share(age, policy));
  // Element 23 as the routine left it: the module-state set-ups uprate it in place.
  if (net > policy(14)) net += in.e[23];
  r.final_net_income = net;
}

// The 20 outputs in their order: net income, the first, third and second
// cost, the seven benefits and the nine tax items.
void output_values(const CallResults& r, double (&out)[20]) {
  out[0] = r.final_net_income;
  out[1] = r.cost1;
  out[2] = r.cost3;
  out[3] = r.cost2;
  // Zero-based here: benefit 1 goes to out[4] and tax 9 to out[19], matching pack_tax_outputs.
  for (int k = 1; k <= 7; ++k) out[3 + k] = r.benefits(k);
  for (int k = 1; k <= 9; ++k) out[10 + k] = r.taxes(k);
}

// Costs a hair below zero are rounding; anything further is a fault. Costs
// are finite here: the output check has run.
void check_costs(CallResults& r) {
  const double costs[3] = {r.cost1, r.cost2, r.cost3};
  for (double c : costs) {
    // A cost of -0.000005 passes and becomes 0 below, while -0.00002 stops the call.
    if (c < -0.00001) {
      tax_fatal_stop({"Non-discretionary costs are negative", "check tax parameters or associated code"},
                     "Press Enter to terminate");
    }
  }
  r.cost1 = std::max(0.0, r.cost1);
  r.cost2 = std::max(0.0, r.cost2);
  r.cost3 = std::max(0.0, r.cost3);
}

BlockRoutine* uk_block_routine(double tax_function) {
  // Each band includes its lower end: 1.49 picks function 1 and 1.5 picks function 2. A value
  // below 0.5 or a NaN matches none and gives null, which the entry turns into a stop.
  if (tax_function >= 0.5 && tax_function < 1.5) return uk1_tax_benefit_unit;
  if (tax_function >= 1.5 && tax_function < 2.5) return uk2_tax_benefit_unit;
  if (tax_function >= 2.5 && tax_function < 3.5) return uk3_tax_benefit_unit;
  if (tax_function >= 3.5 && tax_function < 4.5) return uk4_tax_benefit_unit;
  return nullptr;
}

BlockRoutine* country_block_routine(int country) {
  switch (country) {
    case 2: return au_placeholder_tax_benefit_unit;
    case 3: return ie_tax_benefit_unit;
    case 4: return it_tax_benefit_unit;
    default: return nullptr;
  }
}

}  // namespace
}  // namespace taxes

extern "C" __attribute__((visibility("default"))) void TAX_VARS(
    const int* age, const int* year, const int* input_count, const double* inputs,
    const int* parameter_count, const double* policy_parameters, const int* table_rows,
    const double* tax_schedule_table, double* outputs, const int* output_count) {
  using namespace taxes;
  // The counts first, before any input or parameter is read.
  check_tax_inputs(*input_count, inputs);
  const PolicyView policy{policy_parameters, *parameter_count};
  const int country = country_tax_code(policy);
  const double tax_function = policy(15);
  const bool self_contained = self_contained_regime(country, tax_function);

  if (!self_contained) unpack_tax_inputs(*input_count, inputs);
  CallResults r;

  if (country == 1 && tax_function >= 4.5 && tax_function < 5.5) {
    uk5_tax_benefit_unit(*age, *year, *input_count, inputs, *parameter_count, policy_parameters,
                         *table_rows, tax_schedule_table, r.final_net_income, r.cost1, r.cost2,
                         r.cost3, r.benefits, r.taxes);
  } else if (country == 1 && tax_function >= 5.5 && tax_function < 6.5) {
    uk6_tax_benefit_unit(*age, *year, *input_count, inputs, *table_rows, tax_schedule_table,
                         *parameter_count, policy_parameters, r.final_net_income, r.cost1,
                         r.cost2, r.cost3, r.benefits, r.taxes);
  } else {
    BlockRoutine* routine = nullptr;
    if (country == 1) {
      routine = uk_block_routine(tax_function);
      if (routine == nullptr) tax_function_not_defined();
    } else {
      routine = country_block_routine(country);
      if (routine == nullptr) tax_fatal_stop({"call to invalid country tax code"});
    }
    routine(*age, *year, *parameter_count, policy_parameters, *table_rows, tax_schedule_table,
            r.routine_net_income, r.cost1, r.cost2, r.cost3, r.benefits, r.taxes);
  }

  // Running this for UK functions 5 and 6 would overwrite their final net income with one built
  // from a zero routine income and whatever an earlier call left in the block.
  if (!self_contained) post_process(*age, policy, r);
  double values[20];
  output_values(r, values);
  check_outputs_finite(regime_name(country, tax_function), values, inputs, *parameter_count,
                       policy_parameters, *table_rows, tax_schedule_table);
  // Must follow the finite check: a NaN cost fails the below-zero comparison, and std::max would
  // then turn it into 0 unnoticed.
  if (!self_contained) check_costs(r);
  pack_tax_outputs(outputs, *output_count, r.final_net_income, r.cost1, r.cost2, r.cost3,
                   r.benefits, r.taxes);
}
