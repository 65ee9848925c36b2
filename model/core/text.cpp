/*
 * Trims, formats and escapes short pieces of text, returning a new string each time, so no result
 * refers to the caller's buffer.
 */
#include "core/text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::string trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && is_blank(text[b])) ++b;
  while (e > b && is_blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string trim_right(std::string_view text) {
  std::size_t e = text.size();
  while (e > 0 && is_blank(text[e - 1])) --e;
  return std::string(text.substr(0, e));
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  // This first pass only measures the length. It uses up the argument list it is given, hence the
  // copy; args stays fresh for the second pass.
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::vector<char> buf(static_cast<std::size_t>(n > 0 ? n : 0) + 1);
  std::vsnprintf(buf.data(), buf.size(), fmt, args);
  va_end(args);
  return std::string(buf.data(), static_cast<std::size_t>(n > 0 ? n : 0));
}

std::string printable(std::string_view text) {
  std::string shown;
  // Read as unsigned so that bytes from 128 up, as in UTF-8 names, are not negative and pass
  // through unescaped.
  for (const unsigned char c : text) {
    if (c < 32 || c == 127)
      shown += format("\\x%02X", c);
    else
      shown += static_cast<char>(c);
  }
  return shown;
}
