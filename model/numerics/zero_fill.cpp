/*
 * Sets the leading n elements of an integer or real vector to zero through one shared template
 * that checks the count before writing.
 */
#include "numerics/zero_fill.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"

namespace {

template <typename T>
void zero_first(std::int32_t n, Vec1<T>& vector) {
  // Returning here keeps a negative n out of the pointer arithmetic below.
  if (n <= 0) return;
  if (n > vector.size())
    internal_error("asked to set " + std::to_string(n) + " elements to zero in a vector of " +
                   std::to_string(vector.size()));
  std::fill(vector.data(), vector.data() + n, T{0});
}

}  // namespace

void zero_first_integers(std::int32_t n, Vec1<std::int32_t>& vector) { zero_first(n, vector); }

void zero_first_reals(std::int32_t n, Vec1<double>& vector) { zero_first(n, vector); }
