#pragma once
// A UK tax call for regime tests: one single adult aged 40, of working age
// below 66, with certain take-up, income-tax bands and a benefit cap that never
// bind, health-state thresholds out of reach, and every other table cell 0.

#include "tax_call.h"

namespace taxes_testing {

inline TaxCall uk_unit(double regime) {
  TaxCall call;
  call.P(8) = 1.0;
  call.P(15) = regime;
  call.P(149) = 1.0;  // one take-up band for units in work ...
  call.P(151) = 1.0;  // ... taking up with certainty, without children
  call.P(162) = 1.0;  // and with children
  call.P(175) = call.P(176) = call.P(178) = call.P(179) = 1.0;
  call.in(19) = 1.0;
  call.in(22) = 1.0;
  call.in(24) = 66.0;
  call.in(34) = -1.0;
  for (int k = 109; k <= 114; ++k) call.in(k) = 1.0;
  for (int row : {9, 10, 102, 103, 104, 17, 18}) call.x(row, 1) = 1.0e6;
  for (int row : {110, 111}) call.x(row, 1) = 1.0e6;  // benefit cap
  for (int row : {147, 149, 157, 159, 161, 164, 166, 182, 184}) call.x(row, 1) = 11.0;
  return call;
}

// The same unit aged 64, below the age limit 66 and past the second-pass age
// 63 of the first pension-age schedule (only its default row holds).
inline TaxCall uk_unit_past_second_pass_age(double regime) {
  TaxCall call = uk_unit(regime);
  call.age = 64;
  call.x(1, 2) = 1;
  for (int row : {70, 73, 75, 77, 80, 82}) call.x(row, 2) = 999;
  call.x(84, 2) = 63;
  return call;
}

}  // namespace taxes_testing
