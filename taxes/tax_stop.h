#pragma once
// The library's own fatal stop. It sits behind a C interface and may be
// reached from any worker thread of the caller, so it cannot throw into the
// caller: it prints under its own lock, waits for Enter and ends the process.

#include <initializer_list>
#include <string>

namespace taxes {

inline constexpr const char* kPressEnterToExit = "press enter to exit";
inline constexpr const char* kConsistencyLine =
    "please check the consistency between the tax routine and model variant";

// Prints each line, then the prompt; waits for Enter (end of input counts as
// Enter) and ends the process with status 1. The lock is never released, so
// a second thread that fails at the same time cannot interleave its lines.
[[noreturn]] void tax_fatal_stop(std::initializer_list<std::string> lines,
                                 const char* prompt = kPressEnterToExit);

// Stops unless a call passes the 119 inputs of the interface. The message
// counts the 116 that carry data (elements 25, 26 and 36 are not read), so
// its last line gives the count received and the 119 expected.
void check_tax_input_count(int input_count);

}  // namespace taxes
