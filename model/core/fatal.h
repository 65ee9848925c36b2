#pragma once
// A fatal stop carries the lines to print and the prompt to wait at. It is
// thrown where the fault is found and caught once, by the program's entry, which
// prints the lines and the prompt, waits for Enter and ends with status 1.

#include <exception>
#include <string>
#include <vector>

inline constexpr const char* kPressEnterToExit = "press enter to exit";
inline constexpr const char* kContactSupport = "please contact TOVEK for support";

class FatalStop : public std::exception {
 public:
  FatalStop(std::vector<std::string> lines, std::string prompt = kPressEnterToExit)
      : lines_(std::move(lines)), prompt_(std::move(prompt)) {}
  const char* what() const noexcept override {
    return lines_.empty() ? "fatal stop" : lines_.front().c_str();
  }
  const std::vector<std::string>& lines() const { return lines_; }
  const std::string& prompt() const { return prompt_; }

 private:
  std::vector<std::string> lines_;
  std::string prompt_;
};

// The planned end of the program inside a job (a test that writes its tables
// and stops): printed and prompted like a fatal stop, but the exit status is 0.
class ProgramEnd : public FatalStop {
 public:
  using FatalStop::FatalStop;
};

[[noreturn]] void end_program(std::vector<std::string> lines,
                              std::string prompt = kPressEnterToExit);

[[noreturn]] void fatal_stop(std::vector<std::string> lines,
                             std::string prompt = kPressEnterToExit);

// The line that follows a failed system call's message: "the system reports: "
// and the reason the system gives for `error_number` (an errno value); empty
// when there is no reason to give (0).
std::string system_reason_line(int error_number);

// A failed file operation: the message lines, then a line naming the file,
// then the system's reason for `error_number` when it gave one.
[[noreturn]] void stop_on_file(std::vector<std::string> lines, const std::string& file,
                               int error_number);

// A broken internal invariant: the message and the support line.
[[noreturn]] void internal_error(const std::string& message);
