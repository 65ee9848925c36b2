#include "tax_stop.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace taxes {

namespace {
std::mutex& fatal_message_lock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

void tax_fatal_stop(std::initializer_list<std::string> lines, const char* prompt) {
  fatal_message_lock().lock();
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  std::printf("%s\n", prompt);
  std::fflush(stdout);
  int ch = 0;
  while ((ch = std::getchar()) != '\n' && ch != EOF) {
  }
  // _Exit, not exit: other threads of the caller may still be running, and
  // static destructors must not run under them.
  std::fflush(stdout);
  std::_Exit(1);
}

void check_tax_input_count(int input_count) {
  if (input_count == 119) return;
  const std::string received =
      "received " + std::to_string(input_count) + " input elements; expected 119";
  if (input_count < 119) {
    tax_fatal_stop({"tax routine expects to receive 116 inputs but received fewer than this number",
                    kConsistencyLine, received});
  }
  tax_fatal_stop({"tax routine expects to receive 116 inputs but received more than this number",
                  kConsistencyLine, received});
}

}  // namespace taxes
