#pragma once
// Every line the program shows the analyst goes through one Console, so tests
// can capture the exact text. A prompt waits for Enter; end of input counts as
// Enter, so a run with no console input never hangs.

#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

class Console {
 public:
  Console(std::ostream& out, std::istream& in) : out_(&out), in_(&in) {}

  void line(std::string_view text);
  void lines(std::string_view text);   // one line for each part between line ends
  void text(std::string_view text);    // writes without a line end, as progress lines grow
  void prompt(std::string_view text);  // writes the prompt, waits for Enter
  void beep();                         // the end-of-run beep, only on a terminal

  // Lines written from parallel threads are serialised by this lock.
  std::mutex& lock() { return lock_; }

 private:
  std::ostream* out_;
  std::istream* in_;
  std::mutex lock_;
};
