#pragma once
// For every kept out-turn of a discrete cell, the next older age's values at
// the points of the out-turn's destination cell, unweighted. A view into the
// next age's value function: column i of a member is the P consecutive rows
// of the value function that start at the out-turn's destination, so nothing
// is copied per cell. Valid while the value function and the cell's out-turns
// stay as they are; released by the solver after the cell.

#include <cstdint>
#include <vector>

#include "core/arrays.h"

class ExpectedNextValues {
 public:
  bool present() const { return link_ != nullptr; }
  std::int64_t rows() const { return rows_; }                          // P
  int columns() const { return static_cast<int>(first_row_.size()); }  // kept out-turns
  int member_count() const { return member_count_; }  // 1, or 3 with quasi-hyperbolic discounting

  // The P values of out-turn `outturn` (1-based) in member 1, 2 or 3.
  const double* column(int member, int outturn) const {
    return &(*link_)(first_row_[static_cast<std::size_t>(outturn - 1)], member);
  }
  double operator()(int member, std::int64_t row, int outturn) const {
    return column(member, outturn)[row - 1];
  }
  void release() { *this = ExpectedNextValues{}; }

 private:
  friend void build_expected_next_values(const Array2<double>&, std::int64_t,
                                         const Vec1<std::int64_t>&, int, bool, ExpectedNextValues&);
  const Array2<double>* link_ = nullptr;
  std::int64_t rows_ = 0;
  int member_count_ = 0;
  std::vector<std::int64_t> first_row_;
};

// Points the members at the rows destination_cell(i) .. destination_cell(i) +
// P - 1 of the value function `link` (one column, three with quasi-hyperbolic
// discounting) for out-turns i = 1..kept. A destination block outside the
// value function, a value function without the columns asked for, or values
// not released since the last cell stop the run.
void build_expected_next_values(const Array2<double>& link, std::int64_t points_per_cell,
                                const Vec1<std::int64_t>& destination_cell, int kept,
                                bool quasi_hyperbolic, ExpectedNextValues& values);
