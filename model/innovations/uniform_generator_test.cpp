#include "innovations/uniform_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/parallel_for.h"

namespace {

// The recurrence computed independently: Schrage's decomposition with the
// published constants (q = m div a, r = m mod a), as in L'Ecuyer's paper.
struct SchrageReference {
  std::int64_t s1, s2;
  double next() {
    std::int64_t k = s1 / 53668;
    s1 = 40014 * (s1 - k * 53668) - k * 12211;
    if (s1 < 0) s1 += 2147483563;
    k = s2 / 52774;
    s2 = 40692 * (s2 - k * 52774) - k * 3791;
    if (s2 < 0) s2 += 2147483399;
    std::int64_t z = s1 - s2;
    if (z < 1) z += 2147483562;
    return static_cast<double>(z) / 2147483563.0;
  }
};

std::int64_t power_mod(std::int64_t base, std::int64_t exponent, std::int64_t modulus) {
  std::int64_t result = 1;
  base %= modulus;
  for (; exponent > 0; exponent >>= 1) {
    if (exponent & 1) result = result * base % modulus;
    base = base * base % modulus;
  }
  return result;
}

}  // namespace

TEST(LecuyerStream, ReproducesThePublishedRecurrence) {
  LecuyerStream stream;
  stream.set_state({1, 1});
  // s1 = 40014, s2 = 40692, z = -678 + 2147483562.
  EXPECT_EQ(stream.next(), 2147482884.0 / 2147483563.0);

  for (const LecuyerStream::State start : {LecuyerStream::State{12345, 67890},
                                           LecuyerStream::State{2147483562, 2147483398}}) {
    LecuyerStream s;
    s.set_state(start);
    SchrageReference ref{start.s1, start.s2};
    for (int k = 0; k < 10000; ++k) ASSERT_EQ(s.next(), ref.next()) << k;
    // After n steps each component is a^n s0 mod m.
    EXPECT_EQ(s.state().s1, power_mod(40014, 10000, 2147483563) * start.s1 % 2147483563);
    EXPECT_EQ(s.state().s2, power_mod(40692, 10000, 2147483399) * start.s2 % 2147483399);
  }
}

// A fill makes its values as interleaved streams: for every length around
// the interleaving's edges, and from states at the limits of each component,
// it gives the draws in turn and leaves the stream where they leave it.
TEST(LecuyerStream, FillGivesTheDrawsInTurn) {
  const LecuyerStream::State starts[] = {{1, 1}, {12345, 67890}, {2147483562, 2147483398}, {2147483562, 1}};
  for (const LecuyerStream::State start : starts) {
    for (const std::size_t length : {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 16, 17, 1000, 1003}) {
      LecuyerStream filled, in_turn;
      filled.set_state(start);
      in_turn.set_state(start);
      std::vector<double> values(length);
      filled.fill(values);
      bool same = true;
      for (double v : values) same = same && v == in_turn.next();
      EXPECT_TRUE(same) << length << " values from " << start.s1 << ", " << start.s2;
      EXPECT_EQ(filled.state(), in_turn.state()) << length << " values from " << start.s1 << ", " << start.s2;
    }
  }
}

TEST(LecuyerStream, DiscardLandsWhereThatManyDrawsWould) {
  for (const std::uint64_t count : {0ULL, 1ULL, 2ULL, 59ULL, 1000ULL, 24998ULL * 61ULL}) {
    LecuyerStream drawn(7, 3), jumped(7, 3);
    for (std::uint64_t k = 0; k < count; ++k) drawn.next();
    jumped.discard(count);
    ASSERT_EQ(jumped.state(), drawn.state()) << count;
    EXPECT_EQ(jumped.next(), drawn.next());
  }
  // Beyond the period of each component the jump wraps: a count of m1 - 1
  // leaves the first component where it was.
  LecuyerStream s;
  s.set_state({12345, 67890});
  s.discard(2147483562ULL);
  EXPECT_EQ(s.state().s1, 12345);
}

TEST(LecuyerStream, MillionUniformsInsideTheUnitIntervalWithUniformMoments) {
  LecuyerStream stream(20240601);
  std::vector<double> u(1000000);
  stream.fill(u);
  double sum = 0.0, sum_sq = 0.0;
  for (double x : u) {
    ASSERT_GT(x, 0.0);
    ASSERT_LT(x, 1.0);
    sum += x;
  }
  const double mean = sum / u.size();
  for (double x : u) sum_sq += (x - mean) * (x - mean);
  const double variance = sum_sq / (u.size() - 1);
  // Five standard errors: sqrt(1/12 / n) for the mean, sqrt((1/80 - 1/144) / n) for the variance.
  EXPECT_NEAR(mean, 0.5, 5 * 2.9e-4);
  EXPECT_NEAR(variance, 1.0 / 12.0, 5 * 7.5e-5);
}

TEST(LecuyerStream, StateComponentsStayInRange) {
  // The extreme states: z never reaches 0 or m1, so u never reaches 0 or 1.
  LecuyerStream s;
  s.set_state({0, -5});
  EXPECT_GE(s.state().s1, 1);
  EXPECT_GE(s.state().s2, 1);
  s.set_state({2147483562, 1});
  const double u = s.next();
  EXPECT_GT(u, 0.0);
  EXPECT_LT(u, 1.0);
}

TEST(UniformGenerator, InjectedSeedReproducesAndEveryReseedIsANewStream) {
  UniformGenerator a, b;
  a.use_seed(77);
  b.use_seed(77);
  std::vector<double> first_a(50), first_b(50);
  a.fill(first_a);
  b.fill(first_b);
  EXPECT_EQ(first_a, first_b);

  a.reseed();
  std::vector<double> second_a(50);
  a.fill(second_a);
  EXPECT_NE(second_a, first_a);

  // Clock re-seeds in quick succession, within one tick, still differ.
  UniformGenerator clock;
  std::vector<double> previous(8), current(8);
  clock.reseed();
  clock.fill(previous);
  for (int k = 0; k < 100; ++k) {
    clock.reseed();
    clock.fill(current);
    ASSERT_NE(current, previous) << k;
    previous = current;
  }
}

TEST(UniformGenerator, DrawsFromThreadsLoseAndRepeatNothing) {
  UniformGenerator shared, serial;
  shared.use_seed(5);
  serial.use_seed(5);
  const int n = 20000;
  std::vector<double> drawn(n);
  parallel_for(0, n, Schedule::kDynamic, [&](int, std::int64_t i) { drawn[i] = shared.draw(); });
  std::vector<double> expected(n);
  serial.fill(expected);
  std::sort(drawn.begin(), drawn.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(drawn, expected);
}
