#include "numerics/csv_number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr double kLn10 = 2.302585092994046;

// Nearest whole number, halves away from zero, without a library call (the
// digit search runs for every cell of every table). Reals of 2^52 or more are
// whole already.
inline double round_half_away(double v) {
  if (!(std::fabs(v) < 4503599627370496.0)) return v;
  const double t = static_cast<double>(static_cast<long long>(v));
  return std::fabs(v - t) >= 0.5 ? t + std::copysign(1.0, v) : t;
}

// 10^k: the correctly rounded constants where they cover k, pow beyond.
double power_of_ten(int k) {
  static constexpr double kPowers[] = {
      1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12,
      1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,
      1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,
      1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21, 1e22};
  if (k >= -22 && k <= 22) return kPowers[k + 22];
  return std::pow(10.0, k);
}

// The writers below put a cell's text at `out` (room for kCsvCellMaxChars)
// and return its end.

// x rounded to the nearest integer, halves away from zero, written in full.
char* write_rounded_integer(char* out, double x) {
  const double r = round_half_away(x);
  char* const end = out + kCsvCellMaxChars;
  if (std::fabs(r) < 9.0e18) return std::to_chars(out, end, static_cast<long long>(r)).ptr;
  return std::to_chars(out, end, r, std::chars_format::fixed, 0).ptr;
}

// Text in a field of `width`: the optional zero before the point is left out
// when the text does not fit. Cells never carry padding blanks.
char* fit_in_width(char* begin, char* end, int width) {
  const std::ptrdiff_t length = end - begin;
  if (length > width) {
    char* zero = nullptr;
    if (length >= 2 && begin[0] == '0' && begin[1] == '.') {
      zero = begin;
    } else if (length >= 3 && begin[0] == '-' && begin[1] == '0' && begin[2] == '.') {
      zero = begin + 1;
    }
    if (zero) {
      std::memmove(zero, zero + 1, static_cast<std::size_t>(end - zero - 1));
      --end;
    }
  }
  return end;
}

char* write_two_decimals(char* out, double x) {
  const double k = round_half_away(100.0 * x);
  if (std::fabs(k) >= 9.0e18)
    return std::to_chars(out, out + kCsvCellMaxChars, x, std::chars_format::fixed, 2).ptr;
  // Built from k itself, so that the text and its width agree on the rounding
  // (halves away from zero). A negative value that rounds to zero is "0.00".
  // The field (count_hundredths_digits) is as wide as this text except for a
  // negative value above -1, whose zero before the point does not fit: -.50.
  const long long hundredths = static_cast<long long>(k);
  const long long magnitude = std::llabs(hundredths);
  char* p = out;
  if (hundredths < 0) *p++ = '-';
  if (hundredths >= 0 || magnitude >= 100) p = std::to_chars(p, out + kCsvCellMaxChars, magnitude / 100).ptr;
  *p++ = '.';
  *p++ = static_cast<char>('0' + magnitude % 100 / 10);
  *p++ = static_cast<char>('0' + magnitude % 10);
  return p;
}

// Rounds the digits of text[0, length) (a sign, digits and at most one point)
// up by one in their last place; returns the new length, one more when the
// carry runs out of the leading digit.
std::size_t round_text_up(char* text, std::size_t length) {
  std::size_t k = length;
  while (k > 0) {
    char& c = text[--k];
    if (c == '.') continue;
    if (c < '0' || c > '9') break;  // the sign
    if (c != '9') {
      ++c;
      return length;
    }
    c = '0';
  }
  const std::size_t first = text[0] == '-' ? 1 : 0;
  std::memmove(text + first + 1, text + first, length - first);
  text[first] = '1';
  return length + 1;
}

char* write_general(char* out, double x, int digits) {
  const NumberFormat f = choose_number_format(x, digits);
  char* const end = out + kCsvCellMaxChars;
  switch (f.form) {
    case NumberForm::kInteger:
      return write_rounded_integer(out, x);
    case NumberForm::kFixed:
      return fit_in_width(out, write_fixed_decimals(out, x, f.decimals), f.width);
    case NumberForm::kScientific: {
      char* const text_end = std::to_chars(out, end, x, std::chars_format::scientific, f.decimals).ptr;
      // "d.dddE+xx": upper-case E, at least exponent_digits exponent digits.
      char* e = std::find(out, text_end, 'e');
      char exponent[8];
      const std::ptrdiff_t exponent_length = text_end - (e + 2);
      std::memcpy(exponent, e + 2, static_cast<std::size_t>(exponent_length));
      *e = 'E';
      char* p = e + 2;
      for (std::ptrdiff_t pad = exponent_length; pad < f.exponent_digits; ++pad) *p++ = '0';
      std::memcpy(p, exponent, static_cast<std::size_t>(exponent_length));
      return p + exponent_length;
    }
  }
  return out;
}

}  // namespace

NumberFormat choose_number_format(double x, int n) {
  const double a = std::fabs(x);
  const int e = static_cast<int>(std::log(a) / kLn10);  // truncated toward zero
  double y = e < 0 ? a * power_of_ten(n - e) : a * power_of_ten(n - e - 1);
  int s = n;
  while (y != 0.0) {
    const double l = 10.0 * round_half_away(y / 10.0);
    if (round_half_away(l - y) != 0.0) break;
    y = l / 10.0;
    --s;
  }
  const bool scientific = (s == 1 && (e < -3 || e > 5)) || (s != 1 && e >= s + 4) ||
                          (s != 1 && e <= -3);
  const int sign = x < 0.0 ? 1 : 0;
  if (scientific) {
    const int t = std::max(s - 2, 0);
    const int exponent_digits = (e > -99 && e < 100) ? 2 : 3;
    return {NumberForm::kScientific, t + 7 + sign + (exponent_digits - 2), t + 1,
            exponent_digits};
  }
  if (e < 0 && e >= s - 1) {
    // Only a value just below 0.1 gets here: its digits rounded up to the next
    // decade (0.0999999 at 3 digits is 0.100) and the search dropped them all,
    // so the integer form would write "0". It is written as the value it
    // rounds to, 0.1, in that value's form.
    return choose_number_format(std::copysign(0.1, x), n);
  }
  if (e < s - 1) {
    int d = s - e;
    if (a > 1.0) d = std::max(d - 1, 1);
    return {NumberForm::kFixed, std::max(e, 0) + d + 2 + sign, d, 0};
  }
  const double r = std::round(x);
  const int width = std::fabs(r) < 9.0e18
                        ? count_integer_digits(static_cast<std::int64_t>(r))
                        : static_cast<int>(std::log10(std::fabs(r))) + 1 + sign;
  return {NumberForm::kInteger, width, 0, 0};
}

int count_integer_digits(std::int64_t k) {
  int width = k < 0 ? 2 : 1;
  // Digits of |k| counted on the negative side, where every int64 fits.
  for (std::int64_t v = k < 0 ? k : -k; v <= -10; v /= 10) ++width;
  return width;
}

int count_hundredths_digits(double x) {
  const double k = std::round(100.0 * x);
  int digits;
  if (std::fabs(k) < 9.0e18) {
    digits = count_integer_digits(static_cast<std::int64_t>(k));  // includes the sign
  } else {
    digits = static_cast<int>(std::log10(std::fabs(k))) + 1 + (k < 0 ? 1 : 0);
  }
  return std::max(4, digits + 1);
}

char* write_fixed_decimals(char* out, double x, int decimals) {
  // The exact conversion at a given precision costs several times the
  // shortest text that reads back as x, and that text decides the rounding
  // of the exact value to `decimals` places except in two cases: (a) it has
  // exactly one place more (it may be the halfway point itself, or lie on the
  // other side of it than x), and (b) it has no more places than asked while
  // the spacing of doubles around x is not finer than the last place kept.
  // Otherwise (c) no halfway point lies between the text and x, which are
  // closer than half that spacing: a halfway point there, having fewer
  // digits, would have been the shortest text instead.
  const double a = std::fabs(x);
  if (std::isfinite(x) && a >= 1e-5 && a < 1e15 && decimals >= 0 && decimals <= 17) {
    char text[48];
    const std::size_t length =
        static_cast<std::size_t>(std::to_chars(text, text + sizeof text, x, std::chars_format::fixed).ptr - text);
    const char* point = std::find(text, text + length, '.');
    const std::size_t integer_length = static_cast<std::size_t>(point - text);
    const int places = point == text + length ? 0 : static_cast<int>(length - integer_length - 1);
    if (places <= decimals) {
      int binary_exponent = 0;
      std::frexp(a, &binary_exponent);
      const double spacing = std::ldexp(1.0, binary_exponent - 53);
      if (2.0 * spacing < power_of_ten(-decimals)) {
        std::memcpy(out, text, length);
        char* p = out + length;
        if (places == 0 && decimals > 0) *p++ = '.';
        for (int k = places; k < decimals; ++k) *p++ = '0';
        return p;
      }
    } else if (places >= decimals + 2) {
      // Case (c): the first dropped digit decides, a 5 with nonzero digits
      // after it (the text has no trailing zeros) rounding up.
      std::size_t kept = integer_length + (decimals > 0 ? 1 + static_cast<std::size_t>(decimals) : 0);
      const char first_dropped = text[integer_length + 1 + static_cast<std::size_t>(decimals)];
      if (first_dropped >= '5') kept = round_text_up(text, kept);
      std::memcpy(out, text, kept);
      return out + kept;
    }
  }
  return std::to_chars(out, out + kCsvCellMaxChars, x, std::chars_format::fixed, decimals).ptr;
}

int csv_significant_digits(std::optional<int> significant_digits) {
  // Fewer than two digits cannot show a mantissa; the format search needs 2..15.
  return std::clamp(significant_digits.value_or(5), 2, 15);
}

char* format_csv_cell(char* out, double x, std::int32_t format_code, int digits) {
  if (x == 0.0) {
    *out = '0';
    return out + 1;
  }
  if (!std::isfinite(x)) {
    const char* text = std::isnan(x) ? "NaN" : (x > 0.0 ? "Infinity" : "-Infinity");
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
  }
  switch (format_code) {
    case kCsvAutomatic:
      if (x == std::trunc(x) && x >= std::numeric_limits<std::int32_t>::min() &&
          x <= std::numeric_limits<std::int32_t>::max())
        return write_rounded_integer(out, x);
      return write_general(out, x, digits);
    case kCsvInteger:
      return write_rounded_integer(out, x);
    case kCsvTwoDecimals:
      return write_two_decimals(out, x);
    default:
      return write_general(out, x, digits);
  }
}

void append_csv_cell(std::string& out, double x, std::int32_t format_code, int digits) {
  char text[kCsvCellMaxChars];
  out.append(text, format_csv_cell(text, x, format_code, digits));
}

void append_csv_number(std::string& line, double x, std::int32_t format_code,
                       std::optional<int> significant_digits) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (!line.empty()) line += ',';
  append_csv_cell(line, x, format_code, csv_significant_digits(significant_digits));
}
