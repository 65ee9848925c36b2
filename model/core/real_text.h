#pragma once
// The 24-character real field of the ".dat" array files: 15 significant
// digits, fixed-point from 0.1 up to below 1e15 (right-justified in 19
// characters, then 5 blanks), scientific otherwise (one digit, the point, 15
// digits, E, sign, three exponent digits). It is Fortran's 1PG24.15E3 edit
// descriptor; zero is written in the fixed form as "0." and 14 zeros.
// Also the general field of console lines (Fortran's Gw.d editing).

#include <string>

inline constexpr int kRealFieldWidth = 24;

// Appends the 24-character field of `value` (no line end).
void append_real_field(std::string& out, double value);
std::string format_real_field(double value);

// A real in a general field of `width` characters with `digits` significant
// digits, trailing blanks removed: fixed point while the magnitude allows
// (from 0.1 to below 10^digits, and 0), otherwise a mantissa with one digit
// before the point and a two-digit exponent.
std::string general_field(double value, int width, int digits);
