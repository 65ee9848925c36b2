#pragma once
#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>
#include <string_view>

// Text without leading and trailing blanks (spaces, tabs, CR, LF).
std::string trim(std::string_view text);
// Text without trailing blanks only, as the console lines quote names.
std::string trim_right(std::string_view text);
// Text as a message can show it: control bytes that print as nothing (a NUL
// inside a number) appear as \x00 and the like.
std::string printable(std::string_view text);
// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The number written exactly in [first, last), in the forms the system's text
// files carry: std::from_chars with a leading '+' allowed, but not a second
// sign after it ("+-5" is not a number). A real must be finite: "nan", "inf"
// and "infinity", which from_chars accepts, are no value any file of the
// system holds, and a value beyond the range of a double is refused by
// from_chars itself.
template <typename Number>
bool parse_number(const char* first, const char* last, Number& value) {
  if (last - first > 1 && *first == '+' && first[1] != '-' && first[1] != '+') ++first;
  Number parsed{};
  const auto [end, ec] = std::from_chars(first, last, parsed);
  if (ec != std::errc() || end != last) return false;
  if constexpr (std::is_floating_point_v<Number>)
    if (!std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}
