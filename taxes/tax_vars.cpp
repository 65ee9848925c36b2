#include "tax_vars.h"

#include <cstdio>
#include <cstdlib>

// The regimes arrive in later steps; for now the entry checks its counts only.
extern "C" __attribute__((visibility("default"))) void TAX_VARS(
    const int* /*age*/, const int* /*year*/, const int* input_count, const double* /*inputs*/,
    const int* /*parameter_count*/, const double* /*policy_parameters*/,
    const int* /*table_rows*/, const double* /*tax_schedule_table*/, double* outputs,
    const int* output_count) {
  if (*input_count != 119 || *output_count != 20) {
    std::printf("tax function called with %d inputs and %d outputs; expected 119 and 20\n",
                *input_count, *output_count);
    std::printf("press enter to exit\n");
    std::getchar();
    std::exit(1);
  }
  for (int k = 0; k < *output_count; ++k) outputs[k] = 0.0;
}
