#pragma once
// The job's numbered warnings, in the order they were logged; the warnings
// report prints the catalogue text of each after the job. The option rules
// create the log afresh at every load; the parameter derivation, the memory
// projection and the saved-population reader append to it later in the job.
// Beside each code the log keeps the line that says where the option it
// concerns lies in this project's job workbook, as the rule printed it.

#include <array>
#include <span>
#include <string>
#include <string_view>

inline constexpr int kWarningLogCapacity = 150;

class WarningLog {
 public:
  // An empty log: every load starts from here, whatever the previous job logged.
  void create() {
    count_ = 0;
    allocated_ = true;
  }
  // Freed after the report; the count is left as it was.
  void release() { allocated_ = false; }

  // Appends a code in log order. The log holds at most 150 codes; a code that
  // arrives when it is full is dropped, so entries 1 to warning_count are
  // always the first 150 codes in appending order.
  // `place` is the line of the option's place (empty: none given).
  void append_warning(int code, std::string place = {}) {
    if (count_ >= kWarningLogCapacity) return;
    places_[count_] = std::move(place);
    entries_[count_++] = code;
  }
  void append(int code) { append_warning(code); }
  // A code already logged takes the new place in its first entry (a later
  // simulation of the job restates what the earlier one logged); otherwise
  // the code is appended. A place may hold several lines, one per line end.
  void append_or_replace(int code, std::string place) {
    for (int k = 0; k < count_; ++k)
      if (entries_[k] == code) {
        places_[k] = std::move(place);
        return;
      }
    append_warning(code, std::move(place));
  }

  int warning_count() const { return count_; }
  int entry(int i) const { return entries_.at(i - 1); }  // 1-based, as logged
  std::string_view place(int i) const { return places_.at(i - 1); }  // 1-based
  std::span<const int> codes() const { return {entries_.data(), static_cast<size_t>(count_)}; }
  bool allocated() const { return allocated_; }

 private:
  std::array<int, kWarningLogCapacity> entries_{};
  std::array<std::string, kWarningLogCapacity> places_{};
  int count_ = 0;
  bool allocated_ = false;
};
