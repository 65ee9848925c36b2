#pragma once
// Unformatted streams of 8-byte IEEE 754 reals in little-endian byte order,
// whatever the byte order of the machine.

#include <cstddef>
#include <iosfwd>

// Writes `count` reals; false when the stream fails.
bool write_reals_le(std::ostream& out, const double* values, std::size_t count);
// Reads `count` reals; false when fewer than `count` could be read.
bool read_reals_le(std::istream& in, double* values, std::size_t count);
