/*
 * Moves arrays of doubles between memory and a stream as raw little-endian bytes. On a
 * little-endian machine each direction is one block transfer. Elsewhere the writer swaps through a
 * scratch buffer, leaving the caller's const values untouched, while the reader swaps in place
 * once the whole block has arrived.
 */
#include "core/binary_reals.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <istream>
#include <ostream>
#include <vector>

static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559,
              "the array files hold 8-byte IEEE 754 reals");

namespace {

std::uint64_t swap_bytes(std::uint64_t x) {
  std::uint64_t r = 0;
  // The lowest byte is taken first and pushed up by those after it: 0x0102 becomes
  // 0x0201000000000000.
  for (int b = 0; b < 8; ++b) r = (r << 8) | ((x >> (8 * b)) & 0xffu);
  return r;
}

// Big-endian machines convert through a bounded scratch buffer.
constexpr std::size_t kChunk = 1 << 16;

}  // namespace

bool write_reals_le(std::ostream& out, const double* values, std::size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    out.write(reinterpret_cast<const char*>(values),
              static_cast<std::streamsize>(count * sizeof(double)));
  } else {
    std::vector<std::uint64_t> buf(std::min(count, kChunk));
    for (std::size_t done = 0; done < count && out;) {
      const std::size_t n = std::min(count - done, kChunk);
      for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, values + done + i, 8);
        buf[i] = swap_bytes(bits);
      }
      out.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(n * 8));
      done += n;
    }
  }
  return static_cast<bool>(out);
}

bool read_reals_le(std::istream& in, double* values, std::size_t count) {
  const auto bytes = static_cast<std::streamsize>(count * sizeof(double));
  in.read(reinterpret_cast<char*>(values), bytes);
  // A short read returns before the swap, so `values` may then be partly overwritten, with bytes
  // still in file order.
  if (in.gcount() != bytes) return false;
  if constexpr (std::endian::native != std::endian::little) {
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t bits;
      std::memcpy(&bits, values + i, 8);
      bits = swap_bytes(bits);
      std::memcpy(values + i, &bits, 8);
    }
  }
  return true;
}
