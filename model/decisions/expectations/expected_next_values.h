#pragma once
// For every kept out-turn of a discrete cell, the next older age's values at
// the points of the out-turn's destination cell, unweighted. A view into the
// value-function link of the next older age (ValueFunctionLink: the value and,
// with quasi-hyperbolic discounting, its two further components, in that
// order), never into the solver's per-age result table, whose columns hold
// the decisions as well: member k of out-turn i is the P consecutive rows of
// link column k that start at the out-turn's destination, so nothing is copied
// per cell. Valid while the link and the cell's out-turns stay as they are:
// the solver keeps the link alive while the cells of the age are evaluated and
// releases these values after each cell.

#include <cstdint>
#include <vector>

#include "core/arrays.h"
#include "decisions/expectations/value_function_link.h"

class ExpectedNextValues {
 public:
  bool present() const { return link_ != nullptr; }
  std::int64_t rows() const { return rows_; }                          // P
  int columns() const { return static_cast<int>(first_row_.size()); }  // kept out-turns
  int member_count() const { return member_count_; }  // 1, or 3 with quasi-hyperbolic discounting

  // The P values of out-turn `outturn` (1-based) in member 1, 2 or 3.
  const double* column(int member, int outturn) const {
    return &link_->values(first_row_[static_cast<std::size_t>(outturn - 1)], member);
  }
  double operator()(int member, std::int64_t row, int outturn) const {
    return column(member, outturn)[row - 1];
  }
  void release() { *this = ExpectedNextValues{}; }

 private:
  friend void build_expected_next_values(const ValueFunctionLink&, std::int64_t,
                                         const Vec1<std::int64_t>&, int, bool, ExpectedNextValues&);
  const ValueFunctionLink* link_ = nullptr;
  std::int64_t rows_ = 0;
  int member_count_ = 0;
  std::vector<std::int64_t> first_row_;
};

// Points the members at the rows destination_cell(i) .. destination_cell(i) +
// P - 1 of the link's columns (column 1, and 2 and 3 with quasi-hyperbolic
// discounting) for out-turns i = 1..kept. At the terminal age the link is one
// row of L zeros and P is 1. A destination block outside the link, a link
// without the columns asked for, or values not released since the last cell
// stop the run.
void build_expected_next_values(const ValueFunctionLink& link, std::int64_t points_per_cell,
                                const Vec1<std::int64_t>& destination_cell, int kept,
                                bool quasi_hyperbolic, ExpectedNextValues& values);
