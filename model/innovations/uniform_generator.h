#pragma once
// Uniform random numbers: L'Ecuyer's combined multiplicative linear
// congruential generator (P. L'Ecuyer, "Efficient and portable combined random
// number generators", Comm. ACM 31(6), 1988, 742-749), in its published form
// without a shuffle table:
//   s1 <- 40014 s1 mod 2147483563,   s2 <- 40692 s2 mod 2147483399,
//   z = s1 - s2, plus 2147483562 when z < 1,   u = z / 2147483563.
// z lies in 1..2147483562, so u is strictly inside (0, 1) and ln(1 - u) is
// finite. The period is about 2.3e18.
//
// `LecuyerStream` is the plain recurrence (a value, for one thread).
// `UniformGenerator` is the run-wide generator that the subsystems share: its
// draws are serialised by a lock, so threads may draw from it, and its
// re-seeding takes the clock by default or, for tests and reproducible runs,
// an injected seed. Either way every re-seed gives a new stream: the seed
// material mixes in how many re-seeds came before, so two re-seeds within one
// clock tick never repeat the same draws.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

class LecuyerStream {
 public:
  static constexpr std::int64_t kModulus1 = 2147483563;
  static constexpr std::int64_t kModulus2 = 2147483399;
  static constexpr std::int64_t kMultiplier1 = 40014;
  static constexpr std::int64_t kMultiplier2 = 40692;

  struct State {
    std::int64_t s1 = 1;  // 1..kModulus1-1
    std::int64_t s2 = 1;  // 1..kModulus2-1
    bool operator==(const State&) const = default;
  };

  LecuyerStream() = default;
  // A stream whose state is spread from a 64-bit seed; `substream` selects
  // one of many independent streams of the same seed (for example one per
  // simulated member), so results need not depend on which thread draws.
  explicit LecuyerStream(std::uint64_t seed, std::uint64_t substream = 0);

  // Sets the state; components outside their ranges are brought into them.
  void set_state(State state);
  State state() const { return state_; }

  double next() {
    state_.s1 = kMultiplier1 * state_.s1 % kModulus1;
    state_.s2 = kMultiplier2 * state_.s2 % kModulus2;
    std::int64_t z = state_.s1 - state_.s2;
    if (z < 1) z += kModulus1 - 1;
    return static_cast<double>(z) / static_cast<double>(kModulus1);
  }
  // Each element one further draw, in element order: the values next()
  // gives in turn, made as several interleaved streams (see the .cpp).
  void fill(std::span<double> values);
  // Moves the stream on by `count` draws at once (each component is
  // multiplied by its multiplier raised to `count`), so that a thread can
  // start at any later draw of the stream without making the ones between.
  void discard(std::uint64_t count);

 private:
  State state_;
};

class UniformGenerator {
 public:
  // Seeds from the clock at its first use unless a seed is injected before.
  UniformGenerator() = default;
  UniformGenerator(const UniformGenerator&) = delete;
  UniformGenerator& operator=(const UniformGenerator&) = delete;

  // From now on every re-seed derives its stream from `seed` (and the count of
  // earlier re-seeds) instead of the clock; re-seeds at once.
  void use_seed(std::uint64_t seed);
  // Back to clock seeding; re-seeds at once.
  void use_clock();
  // A new stream from the clock or the injected seed.
  void reseed();

  double draw();
  void fill(std::span<double> values);
  // Runs `work(LecuyerStream&)` under the generator's lock, so a sequence of
  // draws (a whole matrix, pairs of uniforms) comes from one unbroken stretch
  // of the stream even when other threads draw too.
  template <typename Work>
  decltype(auto) with_stream(Work&& work) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!seeded_) reseed_locked();
    return work(stream_);
  }

  LecuyerStream::State state() const;
  void set_state(LecuyerStream::State state);

 private:
  void reseed_locked();

  mutable std::mutex lock_;
  LecuyerStream stream_;
  std::optional<std::uint64_t> injected_seed_;
  std::uint64_t reseed_count_ = 0;
  bool seeded_ = false;
};
