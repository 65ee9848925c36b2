#pragma once
// The one function of the taxes library: taxes, benefits, net income and
// non-discretionary costs of one benefit unit in one year. Every argument is
// passed by address; the caller owns every array.

#ifdef __cplusplus
extern "C" {
#endif

void TAX_VARS(const int* age, const int* year, const int* input_count, const double* inputs,
              const int* parameter_count, const double* policy_parameters,
              const int* table_rows, const double* tax_schedule_table, double* outputs,
              const int* output_count);

#ifdef __cplusplus
}
#endif
