#include "shared_inputs.h"

#include <algorithm>
#include <cmath>

#include "tax_stop.h"
#include "tax_views.h"

namespace taxes {

namespace {

SharedInputBlock block;


bool kept_as_real(int k) {
  switch (k) {
    case 1: case 2: case 7: case 8: case 18: case 21: case 22: case 24:
    case 25: case 26: case 36: case 37:
      return false;
    default:
      return true;
  }
}

// Probabilities of ten health states must add up to 1 within 0.00001, the
// limit taken as written: a sum of 1.00001 held in binary lies a few 1e-17
// above it and still passes. A NaN sum fails.
bool sums_to_one(const double* first) {
  double sum = 0.0;
  for (int state = 0; state < 10; ++state) sum += first[state];
  return std::fabs(sum - 1.0) <= 0.00001 + 1e-12;
}

}  // namespace

SharedInputBlock& shared_input_block() { return block; }

void unpack_tax_inputs(const int& input_count, const double* inputs) {
  if (input_count < kTaxInputCount) {
    tax_fatal_stop({"tax routine expects to receive 116 inputs but received fewer than this number",
                    kConsistencyLine});
  }
  if (input_count > kTaxInputCount) {
    tax_fatal_stop({"tax routine expects to receive 116 inputs but received more than this number",
                    kConsistencyLine});
  }
  auto in = [inputs](int k) { return inputs[k - 1]; };
  for (int k = 1; k <= kTaxInputCount; ++k) {
    if (kept_as_real(k)) block.e[k] = in(k);
  }
  block.employment_code_1 = round_code(in(1), "an employment code in input element 1");
  block.employment_code_2 = round_code(in(2), "an employment code in input element 2");
  block.couple_split_flag = round_code(in(18), "a couple-split flag in input element 18");
  block.ni_rebate_switch = round_code(in(21), "an insurance switch in input element 21");
  block.full_time_code = round_code(in(22), "a full-time code in input element 22");
  block.age_limit = round_code(in(24), "an age limit in input element 24");
  block.italian_schedule = round_code(in(37), "a schedule code in input element 37");
  block.investment_positive_1 = std::max(0.0, in(7));
  block.investment_negative_1 = std::min(0.0, in(7));
  block.investment_positive_2 = std::max(0.0, in(8));
  block.investment_negative_2 = std::min(0.0, in(8));

  // The state mixtures weight by these counts: a count that is not a number
  // would turn every output into one.
  if (!std::isfinite(in(19))) {
    tax_fatal_stop({"tax routine received a number of adults in input element 19 that is not a number"});
  }
  if (!std::isfinite(in(20))) {
    tax_fatal_stop({"tax routine received a number of children in input element 20 that is not a number"});
  }
  if (!sums_to_one(&block.e[87])) {
    tax_fatal_stop({"problem with health states loaded into tax module for 1st adult"});
  }
  if (!sums_to_one(&block.e[97])) {
    tax_fatal_stop({"problem with health states loaded into tax module for 2nd adult"});
  }
}

}  // namespace taxes
