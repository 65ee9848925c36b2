/*
 * Passes calls on to the taxes library and converts amounts between the price levels of the model
 * and tax base years. Both factors come from the same pair of index values, so they are reciprocal
 * unless PolicyParameters 11 turns the way back off.
 */
#include "decisions/budget/tax_wrapper.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "decisions/budget/tax_interface_tables.h"
#include "tax_vars.h"

void TAX_WRP(int age, int year, int input_count, const double* inputs, int parameter_count,
             const double* parameters, int table_rows, const double* tax_schedule_table,
             double* outputs, int output_count, TaxVarsRoutine* routine) {
  if (routine == nullptr) routine = TAX_VARS;
  // The library takes its arguments by address, so the corrected count needs a variable that lives
  // through the call.
  const int passed_count = parameter_count < 0 ? 0 : parameter_count;
  routine(&age, &year, &input_count, inputs, &passed_count, parameters, &table_rows,
          tax_schedule_table, outputs, &output_count);
}

namespace {

struct BaseYearPrices {
  double model_base;  // I(model base year)
  double tax_base;    // I(tax base year)
};

BaseYearPrices base_year_prices(const Job& job) {
  const Vec1<double>& prices = job.derived.MacroYearSeries(6);
  const int model_base = nint(job.options.ModelOptions(12));
  const int tax_base = nint(job.options.PolicyParameters(9));
  const double model_index =
      prices(tax_table_year_index(job, model_base, "the model base year"));
  const double tax_index = prices(tax_table_year_index(job, tax_base, "the tax base year"));
  // The negated comparisons also catch NaN, which a plain test for <= 0 would let through;
  // infinity needs the separate test.
  if (!(model_index > 0.0) || !(tax_index > 0.0) || !std::isfinite(model_index) ||
      !std::isfinite(tax_index))
    fatal_stop({"tax interface: the price index of the model base year " +
                    std::to_string(model_base) + " or of the tax base year " +
                    std::to_string(tax_base) + " is not a positive number",
                "expected positive price index values in the derived per-year series"});
  return {model_index, tax_index};
}

}  // namespace

double tax_input_price_factor(const Job& job) {
  const BaseYearPrices p = base_year_prices(job);
  return p.tax_base / p.model_base;
}

double tax_output_price_factor(const Job& job) {
  // Returning here means that the base years and the price index are not even looked up.
  if (job.options.PolicyParameters(11) >= 0.5) return 1.0;
  const BaseYearPrices p = base_year_prices(job);
  return p.model_base / p.tax_base;
}

void split_tax_outputs_to_model_prices(const Job& job, std::span<double> outputs,
                                       TaxOutputsInModelPrices& split) {
  const int output_count = job.settings.tax_output_count;
  // Outputs 1 to 20 are read whatever the job's count is, so 20 is the least length even for a
  // smaller count.
  if (static_cast<int>(outputs.size()) < std::max(output_count, 20))
    internal_error("tax output vector shorter than the tax output count");
  const double f = tax_output_price_factor(job);
  auto out = [&](int k) { return outputs[static_cast<std::size_t>(k - 1)]; };
  split.net_income = out(1) * f;
  split.cost1 = out(2) * f;
  split.cost2 = out(3) * f;
  split.cost3 = out(4) * f;
  for (int k = 1; k <= 7; ++k) split.benefits[k - 1] = out(4 + k) * f;
  for (int k = 1; k <= 9; ++k) split.taxes[k - 1] = out(11 + k) * f;
  // This scaling overwrites the vector, so a second call on the same outputs would convert them
  // twice; elements 1 to 20 keep tax-base-year prices.
  for (int k = 21; k <= output_count; ++k) outputs[static_cast<std::size_t>(k - 1)] *= f;
}
