/*
 * Writes text to the output stream under the lock and flushes each piece, so lines from parallel
 * threads stay whole.
 */
#include "core/console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <istream>
#include <ostream>

void Console::line(std::string_view text) {
  std::lock_guard<std::mutex> guard(lock_);
  *out_ << text << '\n';
  out_->flush();
}

void Console::lines(std::string_view text) {
  // A final line end adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    line(text.substr(from, end - from));
    from = end + 1;
  }
}

void Console::text(std::string_view text) {
  std::lock_guard<std::mutex> guard(lock_);
  *out_ << text;
  out_->flush();
}

void Console::prompt(std::string_view text) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    *out_ << text << '\n';
    out_->flush();
  }
  // The lock is already released here, so other threads can write during the wait.
  std::string answer;
  if (in_->good()) std::getline(*in_, answer);
}

void Console::beep() {
  if (isatty(fileno(stderr))) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
}
