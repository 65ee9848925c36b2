#pragma once
// One option record of a job: element k is row k of its job-table column.
// Reading an element outside the record is a fatal stop naming the record, so a
// rule that indexes one option by another can never read past the record.

#include <string>

#include "core/arrays.h"

class OptionRecord {
 public:
  OptionRecord() = default;
  OptionRecord(const char* name, int length) : name_(name) { values_.resize(length); }

  double& operator()(int k) {
    if (k < 1 || k > length()) out_of_range(k);
    return values_(k);
  }
  double operator()(int k) const {
    if (k < 1 || k > length()) out_of_range(k);
    return values_(k);
  }

  int length() const { return static_cast<int>(values_.size()); }
  // The elements in order, for calls that take the record as a vector.
  const double* data() const { return values_.data(); }
  bool allocated() const { return name_ != nullptr; }
  const char* name() const { return name_ ? name_ : "option record"; }
  void release() {
    values_.clear();
    name_ = nullptr;
  }

 private:
  [[noreturn]] void out_of_range(int k) const;
  const char* name_ = nullptr;
  Vec1<double> values_;
};
