#pragma once
// The 24-character real field of the ".dat" files as printf writes it, one
// conversion to find the exponent after rounding and one for the field: the
// form the fast writer must give byte for byte.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

inline void append_printf_real_field(std::string& out, double value) {
  auto right_justified = [&out](const char* text, int width) {
    const int length = static_cast<int>(std::strlen(text));
    if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
    out.append(text);
  };
  char buf[64];
  if (!std::isfinite(value)) {
    right_justified(std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity"), 24);
    return;
  }
  if (value == 0.0) {
    right_justified("0.00000000000000", 19);
    out.append(5, ' ');
    return;
  }
  std::snprintf(buf, sizeof buf, "%.14e", value);
  const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
  if (exponent >= -1 && exponent <= 14) {
    std::snprintf(buf, sizeof buf, "%.*f", 14 - exponent, value);
    if (exponent == 14) std::strcat(buf, ".");
    right_justified(buf, 19);
    out.append(5, ' ');
    return;
  }
  std::snprintf(buf, sizeof buf, "%.15E", value);
  char* e = std::strchr(buf, 'E');
  const int exp_value = std::atoi(e + 1);
  std::snprintf(e, sizeof buf - static_cast<std::size_t>(e - buf), "E%c%03d",
                exp_value < 0 ? '-' : '+', std::abs(exp_value));
  right_justified(buf, 24);
}
