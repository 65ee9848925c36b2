#include "innovations/uniform_generator.h"

#include <chrono>

namespace {

// SplitMix64 finaliser (Steele, Lea and Flood 2014): spreads nearby seeds,
// such as successive clock readings, over unrelated generator states.
std::uint64_t mix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

std::uint64_t clock_seed() {
  const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
  return mix64(static_cast<std::uint64_t>(wall)) ^ static_cast<std::uint64_t>(steady);
}

}  // namespace

LecuyerStream::LecuyerStream(std::uint64_t seed, std::uint64_t substream) {
  const std::uint64_t a = mix64(seed ^ mix64(substream));
  const std::uint64_t b = mix64(a);
  set_state({static_cast<std::int64_t>(a % static_cast<std::uint64_t>(kModulus1 - 1)) + 1,
             static_cast<std::int64_t>(b % static_cast<std::uint64_t>(kModulus2 - 1)) + 1});
}

void LecuyerStream::set_state(State state) {
  auto bring_into = [](std::int64_t s, std::int64_t modulus) {
    s %= modulus;
    if (s < 0) s += modulus;
    return s == 0 ? std::int64_t{1} : s;
  };
  state_ = {bring_into(state.s1, kModulus1), bring_into(state.s2, kModulus2)};
}

namespace {

// multiplier^count mod modulus, by repeated squaring; every product stays
// below 2^62.
std::int64_t power_mod(std::int64_t multiplier, std::uint64_t count, std::int64_t modulus) {
  std::int64_t result = 1, base = multiplier % modulus;
  for (; count > 0; count >>= 1) {
    if (count & 1) result = result * base % modulus;
    base = base * base % modulus;
  }
  return result;
}

}  // namespace

namespace {

// Draws made side by side by fill(): lane j takes draws j, j + L, j + 2L, ...
// of the stretch. One step of the recurrence is a multiply and a reduction,
// each waiting on the last; L independent lanes keep the core busy instead.
constexpr int kFillLanes = 4;

constexpr std::uint64_t constant_power_mod(std::uint64_t multiplier, int count, std::uint64_t modulus) {
  std::uint64_t result = 1;
  for (int k = 0; k < count; ++k) result = result * multiplier % modulus;
  return result;
}

}  // namespace

void LecuyerStream::fill(std::span<double> values) {
  const std::size_t n = values.size();
  std::size_t k = 0;
  if (n >= 2 * kFillLanes) {
    // Each lane steps by a^L mod m: a product of two residues below 2^31
    // stays below 2^62, and the residues are those of L single steps.
    constexpr std::uint64_t m1 = kModulus1, m2 = kModulus2;
    constexpr std::uint64_t a1 = constant_power_mod(kMultiplier1, kFillLanes, m1);
    constexpr std::uint64_t a2 = constant_power_mod(kMultiplier2, kFillLanes, m2);
    std::uint64_t s1[kFillLanes], s2[kFillLanes];
    for (int lane = 0; lane < kFillLanes; ++lane, ++k) {
      values[k] = next();
      s1[lane] = static_cast<std::uint64_t>(state_.s1);
      s2[lane] = static_cast<std::uint64_t>(state_.s2);
    }
    for (; k + kFillLanes <= n; k += kFillLanes) {
      for (int lane = 0; lane < kFillLanes; ++lane) {
        s1[lane] = a1 * s1[lane] % m1;
        s2[lane] = a2 * s2[lane] % m2;
        std::int64_t z = static_cast<std::int64_t>(s1[lane]) - static_cast<std::int64_t>(s2[lane]);
        if (z < 1) z += kModulus1 - 1;
        values[k + static_cast<std::size_t>(lane)] = static_cast<double>(z) / static_cast<double>(kModulus1);
      }
    }
    state_ = {static_cast<std::int64_t>(s1[kFillLanes - 1]), static_cast<std::int64_t>(s2[kFillLanes - 1])};
  }
  for (; k < n; ++k) values[k] = next();
}

void LecuyerStream::discard(std::uint64_t count) {
  state_.s1 = power_mod(kMultiplier1, count, kModulus1) * state_.s1 % kModulus1;
  state_.s2 = power_mod(kMultiplier2, count, kModulus2) * state_.s2 % kModulus2;
}

void UniformGenerator::use_seed(std::uint64_t seed) {
  std::lock_guard<std::mutex> hold(lock_);
  injected_seed_ = seed;
  reseed_count_ = 0;
  reseed_locked();
}

void UniformGenerator::use_clock() {
  std::lock_guard<std::mutex> hold(lock_);
  injected_seed_.reset();
  reseed_locked();
}

void UniformGenerator::reseed() {
  std::lock_guard<std::mutex> hold(lock_);
  reseed_locked();
}

void UniformGenerator::reseed_locked() {
  const std::uint64_t base = injected_seed_ ? *injected_seed_ : clock_seed();
  stream_ = LecuyerStream(base, reseed_count_++);
  seeded_ = true;
}

double UniformGenerator::draw() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!seeded_) reseed_locked();
  return stream_.next();
}

void UniformGenerator::fill(std::span<double> values) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!seeded_) reseed_locked();
  stream_.fill(values);
}

LecuyerStream::State UniformGenerator::state() const {
  std::lock_guard<std::mutex> hold(lock_);
  return stream_.state();
}

void UniformGenerator::set_state(LecuyerStream::State state) {
  std::lock_guard<std::mutex> hold(lock_);
  stream_.set_state(state);
  seeded_ = true;
}
