#include "core/real_text.h"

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
  char buf[64];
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
  std::snprintf(buf, sizeof buf, "%.14e", value);
  const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
  if (exponent >= -1 && exponent <= 14) {
    std::snprintf(buf, sizeof buf, "%.*f", 14 - exponent, value);
    if (exponent == 14) std::strcat(buf, ".");  // F editing keeps the point
    append_right_justified(out, buf, 19);
    out.append(5, ' ');
    return;
  }
  std::snprintf(buf, sizeof buf, "%.15E", value);
  char* e = std::strchr(buf, 'E');
  const int exp_value = std::atoi(e + 1);
  std::snprintf(e, sizeof buf - static_cast<std::size_t>(e - buf), "E%c%03d",
                exp_value < 0 ? '-' : '+', std::abs(exp_value));
  append_right_justified(out, buf, kRealFieldWidth);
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
