#pragma once
#include <string>
#include <string_view>

// Text without leading and trailing blanks (spaces, tabs, CR, LF).
std::string trim(std::string_view text);
// Text without trailing blanks only, as the console lines quote names.
std::string trim_right(std::string_view text);
// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
