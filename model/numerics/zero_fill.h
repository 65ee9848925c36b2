#pragma once
// Clearing the leading part of a work vector: the first n elements are set to
// 0 and those after them keep their values, so a caller that reuses a longer
// vector for a shorter count clears only what it is about to use.

#include <cstdint>

#include "core/arrays.h"

// n of 0 or less clears nothing; n beyond the vector's length is a caller's
// fault and stops with the support line, as no element past the end exists.
void zero_first_integers(std::int32_t n, Vec1<std::int32_t>& vector);
void zero_first_reals(std::int32_t n, Vec1<double>& vector);
