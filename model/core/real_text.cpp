#include "core/real_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text.h"

namespace {

void append_right_justified(std::string& out, const char* text, int width) {
  const int length = static_cast<int>(std::strlen(text));
  if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
  out.append(text);
}

}  // namespace

void append_real_field(std::string& out, double value) {
  if (!std::isfinite(value)) {
    append_right_justified(out, std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity"),
                           kRealFieldWidth);
    return;
  }
  if (value == 0.0) {
    append_right_justified(out, "0.00000000000000", 19);
    out.append(5, ' ');
    return;
  }
  // The decimal exponent after rounding to 15 significant digits decides the
  // form, so 0.09999999999999999 counts as 0.1 and 999999999999999.9 as 1e15.
  // std::to_chars with a precision gives printf's digits ("%.14e"), exactly
  // rounded, without printf's cost. Those 15 digits are also the fixed
  // form's ("%.*f" with 14 - exponent decimals): it rounds at the same
  // decimal place, and where the rounding carries into a new leading digit
  // both give 1 and zeros.
  char buf[48];
  const auto scientific = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const char* const e =
      static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(scientific.ptr - buf)));
  int exponent = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), scientific.ptr, exponent);
  const bool negative = value < 0;
  if (exponent >= -1 && exponent <= 14) {
    const char* const digits = buf + (negative ? 1 : 0);  // d.dddddddddddddd
    char fixed[24];
    char* p = fixed;
    if (negative) *p++ = '-';
    if (exponent == -1) {
      *p++ = '0';
      *p++ = '.';
      *p++ = digits[0];
      p = std::copy(digits + 2, digits + 16, p);
    } else {
      *p++ = digits[0];
      p = std::copy(digits + 2, digits + 2 + exponent, p);
      *p++ = '.';  // F editing keeps the point after the last digit too
      p = std::copy(digits + 2 + exponent, digits + 16, p);
    }
    out.append(static_cast<std::size_t>(19 - (p - fixed)), ' ');
    out.append(fixed, p);
    out.append(5, ' ');
    return;
  }
  // E editing: 16 significant digits, an upper-case E and three exponent
  // digits, the exponent of the 16 digits' own rounding (999999999999999.9
  // is 9.999999999999999E+014).
  const auto mantissa = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 15);
  const char* const m_end =
      static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(mantissa.ptr - buf)));
  const std::size_t m_length = static_cast<std::size_t>(m_end - buf);
  std::from_chars(m_end + (m_end[1] == '+' ? 2 : 1), mantissa.ptr, exponent);
  const int magnitude = exponent < 0 ? -exponent : exponent;
  out.append(static_cast<std::size_t>(kRealFieldWidth) - m_length - 5, ' ');
  out.append(buf, m_length);
  const char tail[5] = {'E', exponent < 0 ? '-' : '+', static_cast<char>('0' + magnitude / 100),
                        static_cast<char>('0' + magnitude / 10 % 10), static_cast<char>('0' + magnitude % 10)};
  out.append(tail, 5);
}

std::string format_real_field(double value) {
  std::string out;
  append_real_field(out, value);
  return out;
}

std::string general_field(double value, int width, int digits) {
  const int fixed_width = width - 4;  // four blanks follow a fixed-point number
  if (value == 0.0) return format("%*.*f", fixed_width, digits - 1, 0.0);
  const double a = std::abs(value);
  const double lowest = 0.1 - 0.5 * std::pow(10.0, -digits - 1);
  if (a >= lowest && a < std::pow(10.0, digits) - 0.5) {
    int decimals = 0;
    for (int k = 0; k <= digits; ++k)
      if (a < std::pow(10.0, k) - 0.5 * std::pow(10.0, k - digits)) {
        decimals = digits - k;
        break;
      }
    if (decimals == 0) return format("%*.0f.", fixed_width - 1, value);
    return format("%*.*f", fixed_width, decimals, value);
  }
  return format("%*.*E", width, digits, value);
}
