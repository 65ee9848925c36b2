#pragma once
// The job's numbered warnings, in the order they were logged; the warnings
// report prints the catalogue text of each after the job.

#include <vector>

struct WarningLog {
  std::vector<int> codes;
  bool allocated = false;

  int warning_count() const { return static_cast<int>(codes.size()); }
  void append(int code) { codes.push_back(code); }
  void reset() {
    codes.clear();
    allocated = true;
  }
  void release() {
    codes.clear();
    allocated = false;
  }
};
