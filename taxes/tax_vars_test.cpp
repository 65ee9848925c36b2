// The entry point: dispatch, post-processing, cost check and the order of
// its checks, through the exported function as the program calls it.

#include <cmath>
#include <limits>
#include <string>

#include "tax_call.h"

namespace {

using taxes_testing::TaxCall;

// EXPECT_TAX_STOP takes this as a regular expression and looks for it anywhere in the printed
// text, so a pattern need not cover the whole message, but special characters in it need escaping.
constexpr const char* kInvalidCountry = "call to invalid country tax code\npress enter to exit";
constexpr const char* kUndefinedFunction =
    "tax function not defined - please check value in cell AO16\n"
    "and restart the simulation\nPress enter to exit";

// Country code 2 holds no rules, so every output is the entry point's own.
TaxCall australian_unit() {
  // TaxCall already sets one adult and a certain health state for both adults, so the unit passes
  // the entry checks and a test can break one thing at a time.
  TaxCall call;
  call.P(8) = 2.0;
  call.P(47) = 0.25;  // taxable share below the first age limit
  call.P(49) = 40.0;
  call.P(52) = 0.5;   // below the second age limit
  call.P(54) = 65.0;
  call.P(57) = 0.75;  // from the second limit on
  call.P(66) = 0.1;
  // High enough that net income stays below it, which keeps the amount in input 23 out of the
  // result until a test lowers this threshold.
  call.P(14) = 1.0e9;
  // Together with the next input this gives the deduction base: (200 + 100) x 0.1 = 30.
  call.in(3) = 200.0;
  call.in(4) = 100.0;
  call.in(15) = 100.0;
  call.in(16) = 100.0;
  // The residual, added when net income is above policy parameter 14: 70 becomes 1070.
  call.in(23) = 1000.0;
  return call;
}

// Net income here is the untaxed pension less the deduction. At age 39 the share is 0.25, so 200 x
// 0.75 - 30 = 120. The residual is tested against that net amount with a strict comparison, so 70
// against 70 adds nothing.
TEST(TaxVarsPostProcessing, AgeBandsDeductionAndThreshold) {
  struct Case {
    const char* what;
    int age;
    double p49;
    double p14;
    double expected_net;
  };
  // Deduction (200 + 100) x 0.1 = 30; untaxed pension 200 x (1 - share).
  const Case cases[] = {
      {"below the first limit", 39, 40.0, 1.0e9, -30.0 + 150.0},
      {"at the first limit: second band", 40, 40.0, 1.0e9, -30.0 + 100.0},
      {"first limit rounds half up", 39, 39.5, 1.0e9, -30.0 + 150.0},
      {"first limit rounds down", 39, 39.49, 1.0e9, -30.0 + 100.0},
      {"below the second limit", 64, 40.0, 1.0e9, -30.0 + 100.0},
      {"at the second limit: third band", 65, 40.0, 1.0e9, -30.0 + 50.0},
      {"net equal to the threshold: no residual", 40, 40.0, 70.0, 70.0},
      {"net just above the threshold: residual", 40, 40.0, 69.999, 1070.0},
      {"negative threshold", 65, 40.0, -1.0, 1020.0},
  };
  // A fresh unit per case keeps the limits and thresholds of one case from leaking into the next.
  for (const Case& c : cases) {
    TaxCall call = australian_unit();
    call.age = c.age;
    call.P(49) = c.p49;
    call.P(14) = c.p14;
    // The call has to run before the outputs below are read, since run() is what fills them.
    EXPECT_DOUBLE_EQ(call.run(), c.expected_net) << c.what;
    EXPECT_DOUBLE_EQ(call.out(20), 30.0) << c.what;
    // Exact equality is right here: these outputs are plain zeros for the placeholder country, not
    // rounded sums.
    for (int k = 2; k <= 19; ++k) EXPECT_EQ(call.out(k), 0.0) << c.what << ", output " << k;
  }
}

TEST(TaxVarsPostProcessing, DeductionIsOutputTwentyForEveryCountry) {
  // The last code is 2.6, which rounds to 3, so the rounded form of a country code is covered too.
  for (double country : {2.0, 3.0, 4.0, 1.6 + 1.0}) {
    TaxCall call = australian_unit();
    call.P(8) = country;
    call.in(19) = 1.0;
    call.in(24) = 65.0;
    // The returned net income is ignored because it depends on the country's own rules; output 20
    // is the part they share.
    call.run();
    EXPECT_DOUBLE_EQ(call.out(20), (200.0 + 100.0) * 0.1) << country;
  }
}

// A NaN spreads through arithmetic and is unequal even to itself, so a reserved input that reached
// an output would fail the comparisons below.
TEST(TaxVarsPostProcessing, ReservedInputsChangeNothing) {
  TaxCall plain = australian_unit();
  TaxCall noisy = australian_unit();
  noisy.in(25) = 1.0e6;
  noisy.in(26) = std::numeric_limits<double>::quiet_NaN();
  noisy.in(36) = -7.0;
  // Both calls run inside this line, which fills the two output vectors compared next.
  EXPECT_EQ(plain.run(), noisy.run());
  EXPECT_EQ(plain.outputs, noisy.outputs);
}

// Codes are rounded before they are looked up: 4.6 becomes 5 and stops, 1.4 becomes 1 and passes
// on to the tax function check, where 0.49 becomes 0 and 6.5 becomes 7. The country cases carry
// the valid function code 1, so the country alone causes the stop.
TEST(TaxVarsDispatch, CountryAndTaxFunctionCodesThatStop) {
  struct Case {
    double country;
    double tax_function;
    const char* pattern;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {4.6, 1.0, kInvalidCountry},  // rounds to 5
      {0.0, 1.0, kInvalidCountry},
      {-1.0, 1.0, kInvalidCountry},
      {nan, 1.0, kInvalidCountry},
      {1.4, 0.49, kUndefinedFunction},  // 1.4 is the UK
      {1.0, 6.5, kUndefinedFunction},
      {1.0, 100.0, kUndefinedFunction},
      {1.0, -3.0, kUndefinedFunction},
      {1.0, nan, kUndefinedFunction},
  };
  for (const Case& c : cases) {
    TaxCall call;
    call.P(8) = c.country;
    call.P(15) = c.tax_function;
    // The statement runs in a child process, so the fatal stop ends that child and the loop goes
    // on with the next case.
    EXPECT_TAX_STOP(call.run(), c.pattern) << c.country << " / " << c.tax_function;
  }
}

TEST(TaxVarsDispatch, ShortPolicyVectorIsRefused) {
  TaxCall call = australian_unit();
  // The vector still holds 184 elements; the accessor goes by the count passed in. Elements up to
  // 57 lie within 60, so the read of element 66 is the one refused.
  call.parameter_count = 60;  // the entry point reads element 66
  EXPECT_TAX_STOP(call.run(), "element 66 of the policy parameters but received 60");
}

// The first stop ends the process, so the message that appears shows which check ran first. Three
// faults are set at once and the input count has to win.
TEST(TaxVarsChecks, InputCountIsCheckedBeforeAnythingElse) {
  struct Case {
    int input_count;
    const char* pattern;
  };
  const Case cases[] = {
      {118, "expects to receive 116 inputs but received fewer than this number\n"
            "please check the consistency between the tax routine and model variant\n"
            "received 118 input elements; expected 119\n"
            "press enter to exit"},
      {120, "expects to receive 116 inputs but received more than this number\n"
            "please check the consistency between the tax routine and model variant\n"
            "received 120 input elements; expected 119\n"
            "press enter to exit"},
  };
  for (const Case& c : cases) {
    TaxCall call = australian_unit();
    // The vector keeps its 119 elements, so a count of 120 must stop the call before element 120
    // is read.
    call.input_count = c.input_count;
    call.output_count = 19;  // also wrong, but checked last
    call.in(87) = 0.0;       // also wrong, but checked after the count
    EXPECT_TAX_STOP(call.run(), c.pattern);
  }
}

// Apart from the output count the call is sound, so it passes the earlier checks and reaches this
// one.
TEST(TaxVarsChecks, OutputCountIsCheckedLast) {
  struct Case {
    int output_count;
    const char* pattern;
  };
  const Case cases[] = {
      {19, "expects to report 20 outputs but is asked for fewer than this number\n"
           "please check the consistency between the tax routine and model variant\n"
           "press enter to exit"},
      {21, "expects to report 20 outputs but is asked for more than this number\n"
           "please check the consistency between the tax routine and model variant\n"
           "press enter to exit"},
  };
  for (const Case& c : cases) {
    TaxCall call = australian_unit();
    // The output vector has 32 elements, so a count of 21 still lies within the memory passed.
    call.output_count = c.output_count;
    EXPECT_TAX_STOP(call.run(), c.pattern);
  }
}

TEST(TaxVarsChecks, HealthStateSums) {
  struct Case {
    double adult1_state1;
    double adult2_state1;
    const char* pattern;  // nullptr: the call passes
  };
  const char* first = "problem with health states loaded into tax module for 1st adult\n"
                      "press enter to exit";
  const char* second = "problem with health states loaded into tax module for 2nd adult\n"
                       "press enter to exit";
  const Case cases[] = {
      {1.00001, 1.0, nullptr},
      {1.000009, 0.99999, nullptr},
      {1.0000101, 0.0, first},  // the first adult is checked first
      {1.00002, 1.0, first},
      {1.0, 0.0, second},       // an absent second adult still needs a state
  };
  for (const Case& c : cases) {
    TaxCall call = australian_unit();
    call.in(87) = c.adult1_state1;
    call.in(97) = c.adult2_state1;
    if (c.pattern == nullptr) {
      call.run();
      // The deduction shows that the accepted call went on to compute its outputs.
      EXPECT_DOUBLE_EQ(call.out(20), 30.0);
    } else {
      EXPECT_TAX_STOP(call.run(), c.pattern) << c.adult1_state1 << " / " << c.adult2_state1;
    }
  }
}

// The first adult has nine states of 1/9, whose floating-point sum may miss 1 by a rounding error
// that the tolerance absorbs. The second adult uses the first and last of ten states, which shows
// that both ends are summed.
TEST(TaxVarsChecks, HealthProbabilitiesMaySpreadOverStates) {
  TaxCall call = australian_unit();
  call.in(87) = 0.0;
  for (int k = 88; k <= 96; ++k) call.in(k) = 1.0 / 9.0;
  call.in(97) = 0.5;
  call.in(106) = 0.5;
  call.run();
  EXPECT_DOUBLE_EQ(call.out(20), 30.0);
}

// Values are refused one by one, naming the element. The -1e-9 case needs this: its sum, 1 - 1e-9,
// is within the tolerance, so the sum check alone would let it through.
TEST(TaxVarsChecks, InputsThatCannotBeUsedAreRefused) {
  struct Case {
    int element;
    double value;
    const char* pattern;
  };
  // NaN fails every ordered comparison, so a range test written as "below the minimum or above the
  // maximum" would accept it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {24, std::numeric_limits<double>::infinity(), "an age limit in input element 24"},
      {1, nan, "an employment code in input element 1"},
      {19, nan, "a number of adults in input element 19 of nan\nexpected a number from 1 to 2"},
      {20, nan, "a number of children in input element 20 of nan\nexpected a number from 0 to 100"},
      {87, nan, "a probability of health state 1 of the 1st adult in input element 87 of nan\n"
                "expected a probability of 0 or more"},
      // The first and last of the dependants and of the health states.
      {41, -0.001, "a number of dependants aged 0 in input element 41 of -0.001"},
      {82, nan, "a number of dependants aged 20 in input element 82 of nan"},
      {62, 100.001, "a number of dependants aged 0 in input element 62 of 100.001"},
      {106, -1e-9,
       "a probability of health state 10 of the 2nd adult in input element 106 of -1e-09"},
  };
  for (const Case& c : cases) {
    TaxCall call = australian_unit();
    call.in(c.element) = c.value;
    EXPECT_TAX_STOP(call.run(), c.pattern) << c.element;
  }
}

}  // namespace

namespace {

// An output that is not finite stops the call in every country, naming the
// routine, the output and the first value at fault; when every value is
// finite an amount overflowed and the largest input is named.
TEST(TaxVarsChecks, NonFiniteOutputsNameTheirCause) {
  struct Case {
    const char* what;
    // A plain function pointer suffices because the lambdas capture nothing.
    void (*change)(TaxCall&);
    const char* cause;
  };
  const Case cases[] = {
      {"earnings NaN", [](TaxCall& c) { c.in(3) = std::nan(""); },
       "input element 3 is nan: expected a finite number"},
      {"deduction rate NaN", [](TaxCall& c) { c.P(66) = std::nan(""); },
       "policy parameter 66 is nan: expected a finite number"},
      {"earnings that overflow", [](TaxCall& c) { c.in(3) = c.in(4) = 1e308; },
       "every input and parameter is finite, so an amount overflowed; the largest input is "
       "element 3 at 1e\\+308"},
  };
  const struct {
    double country;
    const char* routine;
  } countries[] = {{2.0, "the Australian placeholder routine"},
                   {3.0, "the Irish tax routine"},
                   {4.0, "the Italian tax routine"}};
  for (const auto& country : countries) {
    for (const Case& c : cases) {
      TaxCall call = australian_unit();
      call.P(8) = country.country;
      // Applied after the country is set, to a fresh unit, so a case carries one cause.
      c.change(call);
      // The pattern escapes parentheses and the plus sign because they are special in a regular
      // expression. The sign is optional: two earnings of 1e308 sum to infinity and the deduction
      // makes it negative, while the sign of a printed NaN can vary. Inputs 3 and 4 tie as largest
      // and the first is named.
      EXPECT_TAX_STOP(call.run(), std::string(country.routine) +
                                      " computed a net income \\(output 1\\) of [-]?(nan|inf)\n" +
                                      c.cause)
          << country.routine << ", " << c.what;
    }
  }
}

}  // namespace
