#pragma once
// The job's numbered warnings, in the order they were logged; the warnings
// report prints the catalogue text of each after the job. The option rules
// create the log afresh at every load; the parameter derivation, the memory
// projection and the saved-population reader append to it later in the job.

#include <array>
#include <span>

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
  void append_warning(int code) {
    if (count_ < kWarningLogCapacity) entries_[count_++] = code;
  }
  void append(int code) { append_warning(code); }

  int warning_count() const { return count_; }
  int entry(int i) const { return entries_.at(i - 1); }  // 1-based, as logged
  std::span<const int> codes() const { return {entries_.data(), static_cast<size_t>(count_)}; }
  bool allocated() const { return allocated_; }

 private:
  std::array<int, kWarningLogCapacity> entries_{};
  int count_ = 0;
  bool allocated_ = false;
};
