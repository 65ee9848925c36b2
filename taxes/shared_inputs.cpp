#include "shared_inputs.h"

#include <algorithm>

#include "tax_stop.h"
#include "tax_views.h"

namespace taxes {

namespace {

thread_local SharedInputBlock thread_block;

bool kept_as_real(int k) {
  switch (k) {
    case 1: case 2: case 7: case 8: case 18: case 21: case 22: case 24:
    case 25: case 26: case 36: case 37:
      return false;
    default:
      return true;
  }
}

}  // namespace

// The thread's copy is reached through this one look-up, made once by each
// routine that holds it: the compiler would repeat a look-up of the
// thread_local at every use, which for a library loaded at run time is a call.
[[gnu::noinline]] SharedInputBlock& shared_input_block() { return thread_block; }

void unpack_tax_inputs(const int& input_count, const double* inputs) {
  SharedInputBlock& block = shared_input_block();
  check_tax_input_count(input_count);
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
  for (SharedInputBlock::DependantSum& kept : block.kept_sums) {
    kept.sum = block.sum_of_dependants_a(kept.first, kept.last);
  }
  block.dependants_b_above_half = 0;
  for (int age = 0; age <= 20; ++age) block.dependants_b_above_half += in(62 + age) > 0.5 ? 1 : 0;
  // The counts and health states were checked on entry (unit_checks.h).
}

}  // namespace taxes
