#pragma once
// One TAX_VARS call built in a test: zeroed inputs (one adult, with a certain
// health state for each adult, as the program's builder sets them), a zeroed policy
// vector and tax schedule table, 1-based setters, and the 20 outputs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "tax_vars.h"

namespace taxes_testing {

struct TaxCall {
  int age = 40;
  int year = 2020;
  int input_count = 119;
  int parameter_count = 184;
  int table_rows = 210;
  int output_count = 20;
  std::vector<double> inputs = std::vector<double>(119, 0.0);
  std::vector<double> policy = std::vector<double>(184, 0.0);
  std::vector<double> table = std::vector<double>(210 * 3, 0.0);
  std::vector<double> outputs = std::vector<double>(32, 0.0);

  TaxCall() {
    in(19) = 1.0;
    in(87) = 1.0;
    in(97) = 1.0;
  }
  double& in(int k) { return inputs.at(k - 1); }
  double& P(int k) { return policy.at(k - 1); }
  double& x(int r, int c) { return table.at((c - 1) * table_rows + (r - 1)); }
  double out(int k) const { return outputs.at(k - 1); }

  // Runs the call and returns output 1 (net income).
  double run() {
    TAX_VARS(&age, &year, &input_count, inputs.data(), &parameter_count, policy.data(),
             &table_rows, table.data(), outputs.data(), &output_count);
    return out(1);
  }
};

// A fatal stop of the library prints to standard output and waits on standard
// input: inside a death test, read from an empty input and print where the
// death-test matcher looks.
inline void prepare_for_fatal_stop() {
  if (std::freopen("/dev/null", "r", stdin) == nullptr) std::_Exit(3);
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

}  // namespace taxes_testing

// The statement ends the process with status 1, having printed text matching `pattern`.
#define EXPECT_TAX_STOP(statement, pattern)                                               \
  EXPECT_EXIT(                                                                            \
      {                                                                                   \
        ::taxes_testing::prepare_for_fatal_stop();                                        \
        statement;                                                                        \
      },                                                                                  \
      ::testing::ExitedWithCode(1), pattern)
