#pragma once
// The solved value function and decision rules of one grid slice, and the
// result table of one age that the per-age solver fills.
//
// A slice carries up to eleven real vectors over the grid points of its ages.
// Inside each vector the blocks of the slice's ages follow one another from
// the youngest age to the oldest; an age at which a vector is absent has no
// block in it. A vector no age of the slice carries does not exist.

#include <array>
#include <cstdint>

#include "core/arrays.h"

// The eleven vectors, in file order.
enum class SolutionVector : int {
  kValue = 1,              // maximised value
  kConsumption = 2,        // first decision component
  kEmploymentFirst = 3,    // employment choice, first column
  kEmploymentSecond = 4,   // employment choice, second column
  kRiskyChoice = 5,        // the choice switched on by ModelOptions element 33
  kContribution = 6,       // private-pension contribution choice
  kIsaSaving = 7,          // tax-favoured saving choice
  kTraining = 8,           // training decision
  kPensionReceipt = 9,     // pension receipt decision
  kFirstFurtherValue = 10,   // first quasi-hyperbolic value component
  kSecondFurtherValue = 11,  // second quasi-hyperbolic value component
};
inline constexpr int kSolutionVectorCount = 11;
// The missing-value marker of a result that does not exist at a point.
inline constexpr double kMissingResult = -999.0;

inline constexpr int vector_number(SolutionVector v) { return static_cast<int>(v); }

struct GridSolution {
  // Vector k at index k - 1; a vector that does not exist is not allocated.
  std::array<Vec1<double>, kSolutionVectorCount> vectors;
  std::array<bool, kSolutionVectorCount> exists{};

  Vec1<double>& vector(SolutionVector v) { return vectors[vector_number(v) - 1]; }
  const Vec1<double>& vector(SolutionVector v) const { return vectors[vector_number(v) - 1]; }
  bool has(SolutionVector v) const { return exists[vector_number(v) - 1]; }
  bool allocated() const {
    for (bool e : exists)
      if (e) return true;
    return false;
  }
  void release(SolutionVector v) {
    vectors[vector_number(v) - 1].clear();
    exists[vector_number(v) - 1] = false;
  }
  void release() { *this = GridSolution{}; }
};

// Which result columns an age has and where each sits. Columns are dense: an
// absent vector takes no column, so a vector's column number depends on the age.
struct ResultColumns {
  std::array<int, kSolutionVectorCount> column_of{};  // 0 when the vector is absent
  int count = 0;

  int column(SolutionVector v) const { return column_of[vector_number(v) - 1]; }
  bool has(SolutionVector v) const { return column(v) > 0; }
};

// The result table of one age: one row per grid point of the age (in point
// order) and one column per result present at the age. Created zero-filled
// before the per-age solver runs; a result that does not exist at a point is
// written as -999.
struct GridResultMatrix {
  Array2<double> values;  // (point, column)
  ResultColumns columns;

  std::int64_t point_count() const { return values.extent(1); }
  int column_count() const { return static_cast<int>(values.extent(2)); }
  // The value of vector v at a point; the vector must be present at the age.
  double& at(std::int64_t point, SolutionVector v) { return values(point, columns.column(v)); }
  double at(std::int64_t point, SolutionVector v) const { return values(point, columns.column(v)); }
};
