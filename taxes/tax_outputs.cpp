/*
 * Checks the caller's output count, then writes the results in the fixed order of the 20 outputs;
 * a wrong count ends the process with nothing written.
 */
#include "tax_outputs.h"

#include "tax_stop.h"

namespace taxes {

void pack_tax_outputs(double* outputs, const int& output_count, const double& net_income,
                      const double& cost1, const double& cost2, const double& cost3,
                      const BenefitVector& benefits, const TaxVector& taxes) {
  if (output_count < kTaxOutputCount) {
    tax_fatal_stop({"tax routine expects to report 20 outputs but is asked for fewer than this number",
                    kConsistencyLine});
  }
  if (output_count > kTaxOutputCount) {
    tax_fatal_stop({"tax routine expects to report 20 outputs but is asked for more than this number",
                    kConsistencyLine});
  }
  auto out = [outputs](int k) -> double& { return outputs[k - 1]; };
  out(1) = net_income;
  out(2) = cost1;
  out(3) = cost3;
  out(4) = cost2;
  // Benefits take outputs 5 to 11, so tax 1 lands in output 12 and tax 9 in output 20.
  for (int k = 1; k <= 7; ++k) out(4 + k) = benefits(k);
  for (int k = 1; k <= 9; ++k) out(11 + k) = taxes(k);
}

}  // namespace taxes
