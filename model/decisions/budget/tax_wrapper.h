#pragma once
// The program's one way into the taxes library: TAX_WRP calls TAX_VARS, and
// split_tax_outputs_to_model_prices takes its outputs back to model-base-year
// prices. Every regime of the library keeps what it holds between the layers
// of a call per thread, so calls from any number of threads run at once,
// without a lock.

#include <span>

#include "core/job.h"

// The signature of TAX_VARS, so tests can put a recording routine in its place.
using TaxVarsRoutine = void(const int*, const int*, const int*, const double*, const int*,
                            const double*, const int*, const double*, double*, const int*);

// TAX_VARS with every argument passed through, except that a negative
// parameter count reaches it as 0; `routine` stands in for TAX_VARS in tests.
void TAX_WRP(int age, int year, int input_count, const double* inputs, int parameter_count,
             const double* parameters, int table_rows, const double* tax_schedule_table,
             double* outputs, int output_count, TaxVarsRoutine* routine = nullptr);

// The factor that takes a tax output from tax-base-year to model-base-year
// prices: I(model base year) / I(tax base year), or 1 when PolicyParameters
// element 11 is 0.5 or more.
double tax_output_price_factor(const Job& job);

// The factor that takes a tax input from model-base-year to tax-base-year
// prices, applied whatever element 11 says: I(tax base year) / I(model base year).
double tax_input_price_factor(const Job& job);

// One call's outputs in model prices, as the callers store them.
struct TaxOutputsInModelPrices {
  double net_income = 0.0;  // net
  double cost1 = 0.0;       // comexcc
  double cost2 = 0.0;       // comexhs
  double cost3 = 0.0;       // comexhl
  double benefits[7] = {};  // ben
  double taxes[9] = {};     // tax
};

// Outputs 1 to 20 convert into `split`; outputs 21 to the job's output count,
// when there are more than 20, are converted in place.
void split_tax_outputs_to_model_prices(const Job& job, std::span<double> outputs,
                                       TaxOutputsInModelPrices& split);
