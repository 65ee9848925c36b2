#include "numerics/csv_number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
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

// x rounded to the nearest integer, halves away from zero, written in full.
void append_rounded_integer(std::string& out, double x) {
  const double r = round_half_away(x);
  char buf[400];
  std::to_chars_result res;
  if (std::fabs(r) < 9.0e18) {
    res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(r));
  } else {
    res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 0);
  }
  out.append(buf, res.ptr);
}

// Text in a field of `width`: the optional zero before the point is left out
// when the text does not fit. Cells never carry padding blanks.
void append_in_width(std::string& out, const char* begin, const char* end, int width) {
  const std::ptrdiff_t length = end - begin;
  if (length > width) {
    if (length >= 2 && begin[0] == '0' && begin[1] == '.') {
      ++begin;
    } else if (length >= 3 && begin[0] == '-' && begin[1] == '0' && begin[2] == '.') {
      out += '-';
      begin += 2;
    }
  }
  out.append(begin, end);
}

void append_two_decimals(std::string& out, double x) {
  const double k = round_half_away(100.0 * x);
  if (std::fabs(k) >= 9.0e18) {
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
    out.append(buf, res.ptr);
    return;
  }
  // Built from k itself, so that the text and its width agree on the rounding
  // (halves away from zero). A negative value that rounds to zero is "0.00".
  // The field (count_hundredths_digits) is as wide as this text except for a
  // negative value above -1, whose zero before the point does not fit: -.50.
  const long long hundredths = static_cast<long long>(k);
  const long long magnitude = std::llabs(hundredths);
  char buf[32];
  char* p = buf;
  if (hundredths < 0) *p++ = '-';
  if (hundredths >= 0 || magnitude >= 100) p = std::to_chars(p, buf + sizeof buf, magnitude / 100).ptr;
  *p++ = '.';
  *p++ = static_cast<char>('0' + magnitude % 100 / 10);
  *p++ = static_cast<char>('0' + magnitude % 10);
  out.append(buf, p);
}

void append_general(std::string& out, double x, int digits) {
  const NumberFormat f = choose_number_format(x, digits);
  char buf[400];
  switch (f.form) {
    case NumberForm::kInteger:
      append_rounded_integer(out, x);
      return;
    case NumberForm::kFixed: {
      const auto res =
          std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, f.decimals);
      append_in_width(out, buf, res.ptr, f.width);
      return;
    }
    case NumberForm::kScientific: {
      const auto res =
          std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, f.decimals);
      // "d.dddE+xx": upper-case E, at least exponent_digits exponent digits.
      char* e = std::find(buf, res.ptr, 'e');
      out.append(buf, e);
      out += 'E';
      out += e[1];
      const std::ptrdiff_t exponent_length = res.ptr - (e + 2);
      for (std::ptrdiff_t pad = exponent_length; pad < f.exponent_digits; ++pad) out += '0';
      out.append(e + 2, res.ptr);
      return;
    }
  }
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

int csv_significant_digits(std::optional<int> significant_digits) {
  // Fewer than two digits cannot show a mantissa; the format search needs 2..15.
  return std::clamp(significant_digits.value_or(5), 2, 15);
}

void append_csv_cell(std::string& out, double x, std::int32_t format_code, int digits) {
  if (x == 0.0) {
    out += '0';
    return;
  }
  if (!std::isfinite(x)) {
    out += std::isnan(x) ? "NaN" : (x > 0.0 ? "Infinity" : "-Infinity");
    return;
  }
  switch (format_code) {
    case kCsvAutomatic:
      if (x == std::trunc(x) && x >= std::numeric_limits<std::int32_t>::min() &&
          x <= std::numeric_limits<std::int32_t>::max()) {
        append_rounded_integer(out, x);
      } else {
        append_general(out, x, digits);
      }
      return;
    case kCsvInteger:
      append_rounded_integer(out, x);
      return;
    case kCsvTwoDecimals:
      append_two_decimals(out, x);
      return;
    default:
      append_general(out, x, digits);
      return;
  }
}

void append_csv_number(std::string& line, double x, std::int32_t format_code,
                       std::optional<int> significant_digits) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (!line.empty()) line += ',';
  append_csv_cell(line, x, format_code, csv_significant_digits(significant_digits));
}
