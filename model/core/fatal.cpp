#include "core/fatal.h"

void fatal_stop(std::vector<std::string> lines, std::string prompt) {
  throw FatalStop(std::move(lines), std::move(prompt));
}

void internal_error(const std::string& message) {
  throw FatalStop({message, kContactSupport});
}

void end_program(std::vector<std::string> lines, std::string prompt) {
  throw ProgramEnd(std::move(lines), std::move(prompt));
}
