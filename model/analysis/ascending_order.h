#pragma once
// The entries of a list of reals in ascending order of value, equal values
// (0 and -0 among them) in list order: the order a stable ranking gives, found
// by a radix sort on the values' bit patterns in a few passes over the list
// rather than by comparisons. A NaN has no place in that order: the sort
// refuses a list that holds one, and the caller ranks it another way.

#include <array>
#include <cstdint>
#include <vector>

// Working areas of one thread, kept between sorts so that repeated sorts of
// lists of one length allocate nothing.
struct AscendingOrder {
  std::vector<std::uint64_t> keys, other_keys;
  std::vector<std::int32_t> order, other_order;
  std::vector<std::array<std::uint32_t, 2048>> histogram;  // per 11-bit digit

  // Sorts values[0..n-1]; afterwards order[0..n-1] holds the positions of the
  // values (0-based) in ascending order. False, with order unset, when a
  // value is NaN.
  bool sort(const double* values, std::int32_t n);
};
