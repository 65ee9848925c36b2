#include "numerics/csv_number_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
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

}  // namespace

int decimal_exponent(double a) {
  // Away from the powers of ten the quotient is no nearer a whole number
  // than its error, so its truncation is that of the exact logarithm: found
  // from the binary exponent and one comparison with a power of ten, without
  // the logarithm's call. Near them (and beyond the powers held, and for
  // subnormal values) the quotient itself decides.
  const auto bits = std::bit_cast<std::uint64_t>(a);
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased_exponent > 0 && biased_exponent < 0x7ff) {
    // a lies in [2^m, 2^(m+1)), so floor(log10 a) is floor(m log10 2) or one more.
    const int m = biased_exponent - 1023;
    int k = (m * 78913) >> 18;  // floor(m log10 2) for |m| < 1024
    if (k >= -22 && k <= 21) {
      if (!(a < power_of_ten(k + 1))) ++k;
      const double ratio = a / power_of_ten(k);
      if (ratio > 1.0 + 1e-9 && ratio < 10.0 - 1e-8) return a < 1.0 ? k + 1 : k;
    }
  }
  return static_cast<int>(std::log(a) / kLn10);
}

namespace {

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
  const int e = decimal_exponent(a);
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
  // x = m 2^q exactly, so x 10^decimals = m 10^decimals 2^q: an integer
  // product shifted right by -q places and rounded to nearest, halves to even,
  // is the exact conversion's digits when they fit 64 bits. The rest (huge,
  // tiny or subnormal values, long precisions) goes to the library.
  static constexpr std::uint64_t kPowers[] = {1ULL,
                                              10ULL,
                                              100ULL,
                                              1000ULL,
                                              10000ULL,
                                              100000ULL,
                                              1000000ULL,
                                              10000000ULL,
                                              100000000ULL,
                                              1000000000ULL,
                                              10000000000ULL,
                                              100000000000ULL,
                                              1000000000000ULL,
                                              10000000000000ULL,
                                              100000000000000ULL,
                                              1000000000000000ULL,
                                              10000000000000000ULL,
                                              100000000000000000ULL};
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  const int q = biased_exponent - 1075;
  if (decimals >= 0 && decimals <= 17 && biased_exponent > 0 && q < 0 && q > -128) {
    __extension__ using Wide = unsigned __int128;
    const std::uint64_t m = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
    const Wide product = static_cast<Wide>(m) * kPowers[decimals];
    const int shift = -q;
    const Wide whole = product >> shift;
    const Wide rest = product - (whole << shift);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    const Wide rounded = rest > half || (rest == half && (whole & 1) != 0) ? whole + 1 : whole;
    if (rounded >> 64 == 0) {
      char digits[24];
      const auto n = static_cast<std::uint64_t>(rounded);
      char* digits_end = std::to_chars(digits, digits + sizeof digits, n).ptr;
      const int length = static_cast<int>(digits_end - digits);
      char* p = out;
      if (bits >> 63) *p++ = '-';
      if (decimals == 0) {
        std::memcpy(p, digits, static_cast<std::size_t>(length));
        return p + length;
      }
      // At least one digit before the point, zeros after it where the
      // digits are fewer than the places.
      const int integer_digits = std::max(length - decimals, 0);
      if (integer_digits == 0) *p++ = '0';
      std::memcpy(p, digits, static_cast<std::size_t>(integer_digits));
      p += integer_digits;
      *p++ = '.';
      for (int k = length; k < decimals; ++k) *p++ = '0';
      const int fraction_digits = length - integer_digits;
      std::memcpy(p, digits + integer_digits, static_cast<std::size_t>(fraction_digits));
      return p + fraction_digits;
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
