/*
 * Turns failures and planned ends into exceptions carrying their lines and prompt; stop_on_file
 * completes its message first, then leaves through fatal_stop.
 */
#include "core/fatal.h"

#include <cstring>

void fatal_stop(std::vector<std::string> lines, std::string prompt) {
  throw FatalStop(std::move(lines), std::move(prompt));
}

void internal_error(const std::string& message) {
  throw FatalStop({message, kContactSupport});
}

void end_program(std::vector<std::string> lines, std::string prompt) {
  throw ProgramEnd(std::move(lines), std::move(prompt));
}

std::string system_reason_line(int error_number) {
  if (error_number == 0) return {};
  // The text is copied at once, because a later strerror call may overwrite its buffer.
  return std::string("the system reports: ") + std::strerror(error_number);
}

void stop_on_file(std::vector<std::string> lines, const std::string& file, int error_number) {
  lines.push_back("file \"" + file + "\"");
  if (error_number != 0) lines.push_back(system_reason_line(error_number));
  fatal_stop(std::move(lines));
}
