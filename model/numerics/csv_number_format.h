#pragma once
// The number forms of the system's CSV cells. Every comma-separated table the
// system writes uses one of four format codes for all its cells:
//   0 automatic: the integer form for whole numbers that fit a 32-bit signed
//     integer, otherwise the general form;
//   1 integer: the value rounded to the nearest integer, halves away from zero;
//   2 two decimals;
//   3 (and any other code) general: the form choose_number_format picks for the
//     significant digits asked.
// A zero cell is "0" under every code.

#include <cstdint>
#include <optional>
#include <string>

inline constexpr std::int32_t kCsvAutomatic = 0;
inline constexpr std::int32_t kCsvInteger = 1;
inline constexpr std::int32_t kCsvTwoDecimals = 2;
inline constexpr std::int32_t kCsvGeneral = 3;

enum class NumberForm { kInteger, kFixed, kScientific };

struct NumberFormat {
  NumberForm form;
  int width;
  int decimals;         // fixed and scientific forms
  int exponent_digits;  // scientific form: 2 or 3
};

// The decade of a > 0 the form is chosen from: log(a) / ln 10 truncated
// toward zero (so 1000 may count as 2.999..., decade 2).
int decimal_exponent(double a);

// Form and field width for the nonzero value x with n significant digits
// (2 <= n <= 15): trailing zeros of the n-digit mantissa are dropped first.
NumberFormat choose_number_format(double x, int n);

// Characters of the integer k written in full (a minus sign counts); 1 for 0.
int count_integer_digits(std::int64_t k);
// Field width of x written with two decimals: at least 4.
int count_hundredths_digits(double x);

// Significant digits as the writers take them: 5 when absent, at most 15.
int csv_significant_digits(std::optional<int> significant_digits);

// The most characters of a cell: a real near the largest double with two
// decimals.
inline constexpr int kCsvCellMaxChars = 400;

// Writes x with `decimals` places after the point (none, and no point, for 0)
// at `out` (room for kCsvCellMaxChars): the text std::to_chars writes at that
// precision, the exact value rounded to nearest, halves to even.
char* write_fixed_decimals(char* out, double x, int decimals);

// Writes the cell text of x under the format code and significant digits
// (already passed through csv_significant_digits) at `out`, which has room
// for kCsvCellMaxChars characters; returns the end of the text.
char* format_csv_cell(char* out, double x, std::int32_t format_code, int digits);

// Appends the cell text of x under the format code and significant digits
// (already passed through csv_significant_digits) to `out`.
void append_csv_cell(std::string& out, double x, std::int32_t format_code, int digits);

// Appends one cell to a line that the caller keeps: a comma first when the line
// (up to its last non-blank character) is not empty.
void append_csv_number(std::string& line, double x, std::int32_t format_code,
                       std::optional<int> significant_digits = std::nullopt);
