#include "numerics/csv_number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace {

std::string cell(double x, int code, std::optional<int> digits = std::nullopt) {
  std::string out;
  append_csv_cell(out, x, code, csv_significant_digits(digits));
  return out;
}

TEST(CsvNumberFormat, WorkedTableOfTheGeneralForm) {
  const struct {
    double x;
    const char* n3;
    const char* n5;
    const char* n7;
    const char* n15;
  } cases[] = {
      {3.14159, "3.14", "3.1416", "3.14159", "3.14159"},
      {0.5, "0.50", "0.50", "0.50", "0.50"},
      {-0.5, "-0.50", "-0.50", "-0.50", "-0.50"},
      {0.123456, "0.123", "0.12346", "0.1234560", "0.1234560"},
      {12.5, "12.5", "12.5", "12.5", "12.5"},
      {123.45, "123", "123.45", "123.45", "123.45"},
      {123456.7, "123457", "123457", "123456.7", "123456.7"},
      {2500000.3, "2.5E+06", "2.5E+06", "2.5E+06", "2500000.3"},
      {1234567890.5, "1.23E+09", "1.2346E+09", "1234567891", "1234567890.5"},
      {1000000, "1.0E+06", "1.0E+06", "1.0E+06", "1.0E+06"},
      {0.00001, "1.0E-05", "1.0E-05", "1.0E-05", "1.0E-05"},
      {-0.00123, "-0.00123", "-0.00123", "-0.00123", "-0.00123"},
      {6.02E+123, "6.02E+123", "6.02E+123", "6.02E+123", "6.02E+123"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cell(c.x, kCsvGeneral, 3), c.n3) << c.x;
    EXPECT_EQ(cell(c.x, kCsvGeneral, 5), c.n5) << c.x;
    EXPECT_EQ(cell(c.x, kCsvGeneral, 7), c.n7) << c.x;
    EXPECT_EQ(cell(c.x, kCsvGeneral, 15), c.n15) << c.x;
  }
}

TEST(CsvNumberFormat, CellsOfEveryCode) {
  const struct {
    double x;
    int code;
    std::optional<int> digits;
    const char* text;
  } cases[] = {
      {0.0, 0, {}, "0"},          {-0.0, 1, {}, "0"},        {0.0, 2, {}, "0"},
      {-0.0, 3, 7, "0"},          {7.0, 1, {}, "7"},         {-12.0, 1, {}, "-12"},
      {2.5, 1, {}, "3"},          {-2.5, 1, {}, "-3"},       {-0.4, 1, {}, "0"},
      {3e12, 1, {}, "3000000000000"},
      {1.5, 2, {}, "1.50"},       {12.34, 2, {}, "12.34"},   {1234.5, 2, {}, "1234.50"},
      {0.5, 2, {}, "0.50"},       {0.05, 2, {}, "0.05"},     {-0.5, 2, {}, "-.50"},
      {-0.05, 2, {}, "-.05"},     {-1.5, 2, {}, "-1.50"},    {0.004, 2, {}, "0.00"},
      {-0.004, 2, {}, "0.00"},    {-12.375, 2, {}, "-12.38"},
      {7.0, 0, {}, "7"},          {7.25, 0, 5, "7.25"},      {1000000.0, 0, {}, "1000000"},
      {1000000.0, 3, {}, "1.0E+06"}, {2147483647.0, 0, {}, "2147483647"},
      {2147483648.0, 0, 3, "2.15E+09"}, {-2147483648.0, 0, {}, "-2147483648"},
      {3.14159, 3, 20, "3.14159"},  // 20 digits behave as 15
      {3.14159, 3, {}, "3.1416"},   // no digits: 5
      {3.14159, 9, {}, "3.1416"},   // any other code is the general form
      {1000.0, 3, 5, "1000"},       {0.001, 3, 5, "0.001"},     {0.1, 3, 5, "0.10"},
      {1e-120, 3, 5, "1.0E-120"},   {-2.5e6, 3, 3, "-2.5E+06"},
      {1e300, 3, 5, "1.0E+300"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cell(c.x, c.code, c.digits), c.text) << c.x << " code " << c.code;
}

// Values just below 0.1 whose digits round up to the next decade: the digit
// search drops every digit there, and they must still read as 0.1.
TEST(CsvNumberFormat, ValuesRoundingUpToOneTenth) {
  const struct {
    double x;
    int digits;
    const char* text;
  } cases[] = {
      {0.3 - 0.2, 3, "0.10"},     {0.3 - 0.2, 5, "0.10"},    {0.3 - 0.2, 7, "0.10"},
      {0.3 - 0.2, 15, "0.10"},    {1 - 0.9, 3, "0.10"},      {1 - 0.9, 5, "0.10"},
      {1 - 0.9, 7, "0.10"},       {1 - 0.9, 15, "0.10"},     {-0.0999999, 3, "-0.10"},
      {-0.0999999, 5, "-0.10"},   {0.0999999, 7, "0.0999999"}, {0.0999, 3, "0.0999"},
      {0.09996, 3, "0.10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cell(c.x, 3, c.digits), c.text) << c.x << " at " << c.digits;
    EXPECT_EQ(cell(c.x, 0, c.digits), c.text) << c.x << " at " << c.digits << ", code 0";
  }
}

TEST(CsvNumberFormat, DigitCounts) {
  EXPECT_EQ(count_integer_digits(0), 1);
  EXPECT_EQ(count_integer_digits(-7), 2);
  EXPECT_EQ(count_integer_digits(2147483647), 10);
  EXPECT_EQ(count_integer_digits(-2147483648LL), 11);
  EXPECT_EQ(count_hundredths_digits(0.05), 4);
  EXPECT_EQ(count_hundredths_digits(-0.05), 4);
  EXPECT_EQ(count_hundredths_digits(12.34), 5);
  EXPECT_EQ(count_hundredths_digits(-1234.5), 8);
}

TEST(CsvNumberFormat, GeneralCellsReadBackToTheirSignificantDigits) {
  // No value may lose more than its last significant digit to the form chosen.
  // Between 0.1 and 1 the digit search scales to n - 1 whole digits, so a value
  // whose n-th digit rounds into a trailing zero keeps n - 1 digits
  // (0.197 with 3 digits is "0.20").
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 12);
  for (int n : {3, 5, 7, 15}) {
    for (int i = 0; i < 20000; ++i) {
      const double sign = i % 2 == 0 ? 1.0 : -1.0;
      double x = sign * mantissa(rng) * std::pow(10.0, exponent(rng));
      if (i % 3 == 0) x = sign * std::pow(10.0, exponent(rng));  // powers of ten
      const std::string text = cell(x, kCsvGeneral, n);
      ASSERT_EQ(text.find(' '), std::string::npos) << text;
      const double back = std::strtod(text.c_str(), nullptr);
      const int kept = std::fabs(x) > 0.1 && std::fabs(x) < 1.0 ? n - 1 : n;
      ASSERT_LE(std::fabs(back - x), 0.51 * std::pow(10.0, 1 - kept) * std::fabs(x) + 1e-300)
          << x << " n " << n << " -> " << text;
    }
  }
}

std::string exact_fixed(double x, int decimals) {
  char text[kCsvCellMaxChars];
  return std::string(text, std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, decimals).ptr);
}

std::string fixed(double x, int decimals) {
  char text[kCsvCellMaxChars];
  return std::string(text, write_fixed_decimals(text, x, decimals));
}

// The fixed form is built from the binary digits of the value; it must be
// the exact conversion's text always.
TEST(CsvNumberFormat, FixedDecimalsAreTheExactConversion) {
  const struct {
    double x;
    int decimals;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.12"},       // an exact halfway value rounds to even
      {0.375, 2, "0.38"},       {2.5, 0, "2"},          {-2.5, 0, "-2"},
      {3.5, 0, "4"},            {-0.3, 0, "-0"},        {-0.7, 0, "-1"},
      {0.61, 3, "0.610"},       {0.805, 4, "0.8050"},   {7.0, 2, "7.00"},
      {9.9999996, 5, "10.00000"}, {-9.9999996, 5, "-10.00000"},
      {0.0999996, 5, "0.10000"},  {1.005, 2, "1.00"},  // 1.005 is below its text
      {1.015, 2, "1.01"},       {0.000015, 5, "0.00002"}, {123456789012.345, 1, "123456789012.3"},
      {1e-7, 3, "0.000"},       {1e16, 2, "10000000000000000.00"},
      {-1e-7, 3, "-0.000"},     {0.00390625, 17, "0.00390625000000000"}, {1e-320, 2, "0.00"},
      {4503599627370497.0, 1, "4503599627370497.0"}, {0.5, 0, "0"},  {1.5, 0, "2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixed(c.x, c.decimals), c.text) << c.x << " at " << c.decimals;
    EXPECT_EQ(fixed(c.x, c.decimals), exact_fixed(c.x, c.decimals)) << c.x << " at " << c.decimals;
  }
  // Values of every magnitude the fixed form meets, values with few digits
  // (the halfway points and their neighbours among them) and every precision.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-6, 15);
  std::uniform_int_distribution<int> places(0, 17);
  for (int i = 0; i < 200000; ++i) {
    double x = mantissa(rng) * std::pow(10.0, exponent(rng));
    if (i % 4 == 1) x = std::round(x * 1000.0) / 1000.0 + 0.0005;
    if (i % 4 == 2) x = std::nextafter(std::round(x * 100.0) / 100.0 + 0.005, i % 8 < 4 ? 0.0 : 1e300);
    int d = places(rng);
    if (i % 4 == 3) {  // an odd multiple of 2^-j: halfway at j - 1 places
      const int j = 1 + i % 12;
      x = std::ldexp(static_cast<double>(2 * (i % 5000) + 1), -j);
      d = j - 1;
    }
    if (i % 2 == 1) x = -x;
    ASSERT_EQ(fixed(x, d), exact_fixed(x, d)) << x << " at " << d;
  }
}

// The decade is the truncated quotient of logarithms, quirks and all, most
// of all beside the powers of ten, where the quotient may fall either side.
TEST(CsvNumberFormat, DecimalExponentIsTheTruncatedLogarithmQuotient) {
  const auto by_log = [](double a) { return static_cast<int>(std::log(a) / 2.302585092994046); };
  for (int k = -30; k <= 30; ++k) {
    const double power = std::pow(10.0, k);
    double below = power, above = power;
    for (int step = 0; step < 64; ++step) {
      ASSERT_EQ(decimal_exponent(below), by_log(below)) << below;
      ASSERT_EQ(decimal_exponent(above), by_log(above)) << above;
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, 1e300);
    }
    for (const double f : {1.0 + 1e-12, 1.0 + 1e-9, 1.0 + 2e-9, 9.99999999, 9.9999999, 5.0})
      ASSERT_EQ(decimal_exponent(power * f), by_log(power * f)) << power * f;
  }
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-320, 307);
  for (int i = 0; i < 200000; ++i) {
    const double a = mantissa(rng) * std::pow(10.0, exponent(rng));
    if (a > 0.0) {
      ASSERT_EQ(decimal_exponent(a), by_log(a)) << a;
    }
  }
}

TEST(CsvNumberFormat, AppendedNumbersAreCommaSeparated) {
  std::string line = "   ";
  append_csv_number(line, 1.0, kCsvInteger);
  append_csv_number(line, 2.5, kCsvGeneral);
  append_csv_number(line, -0.5, kCsvTwoDecimals);
  EXPECT_EQ(line, "1,2.5,-.50");
}

}  // namespace
