#include "analysis/ascending_order.h"

#include <bit>
#include <cmath>

namespace {

constexpr int kDigitBits = 11;
constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
constexpr std::uint64_t kBuckets = 1ULL << kDigitBits;
static_assert(std::tuple_size_v<decltype(AscendingOrder::histogram)::value_type> == kBuckets);

// A key whose unsigned order is the order of the values: -0 as 0, the sign
// bit set on positive values, every bit flipped on negative ones.
std::uint64_t order_key(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x);
  return bits >> 63 ? ~bits : bits | (1ULL << 63);
}

}  // namespace

bool AscendingOrder::sort(const double* values, std::int32_t n) {
  const auto count = static_cast<std::size_t>(n > 0 ? n : 0);
  keys.resize(count);
  other_keys.resize(count);
  order.resize(count);
  other_order.resize(count);
  histogram.resize(kDigits);
  for (auto& h : histogram) h.fill(0);
  for (std::size_t j = 0; j < count; ++j) {
    if (std::isnan(values[j])) return false;
    const std::uint64_t key = order_key(values[j]);
    keys[j] = key;
    order[j] = static_cast<std::int32_t>(j);
    for (int d = 0; d < kDigits; ++d) ++histogram[static_cast<std::size_t>(d)][(key >> (d * kDigitBits)) & (kBuckets - 1)];
  }
  // Least significant digit first, each pass stable; a digit that every key
  // shares moves nothing and is passed over.
  for (int d = 0; d < kDigits; ++d) {
    auto& h = histogram[static_cast<std::size_t>(d)];
    const std::uint64_t first_digit = count > 0 ? (keys[0] >> (d * kDigitBits)) & (kBuckets - 1) : 0;
    if (count == 0 || h[first_digit] == count) continue;
    std::uint32_t start = 0;
    for (std::uint32_t& bucket : h) {
      const std::uint32_t size = bucket;
      bucket = start;
      start += size;
    }
    for (std::size_t j = 0; j < count; ++j) {
      const std::uint64_t key = keys[j];
      const std::uint32_t to = h[(key >> (d * kDigitBits)) & (kBuckets - 1)]++;
      other_keys[to] = key;
      other_order[to] = order[j];
    }
    keys.swap(other_keys);
    order.swap(other_order);
  }
  return true;
}
