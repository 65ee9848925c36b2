#pragma once
// The secondary uniform generator of the developer tests: single precision,
// values in [0, 1), seeded by its own call, apart from the run's generator.

#include <cstdint>
#include <random>

class SecondaryUniform {
 public:
  void seed(std::uint32_t value) { engine_.seed(value); }
  float next() {
    // 24 random bits: every value a float holds exactly, strictly below 1.
    return static_cast<float>(engine_() >> 8) * 0x1.0p-24f;
  }

 private:
  std::mt19937 engine_;
};
