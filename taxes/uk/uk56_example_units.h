#pragma once
// Illustrative weekly UK policy values and benefit units for exercising UK
// tax functions 5 and 6 from tests and benchmarks. The values are plausible
// in size, not the legislation of any year; every vector is 0-based with
// element k - 1 holding element k.

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

namespace taxes_examples {

inline constexpr int kInputs = 119;
inline constexpr int kPolicy = 184;
inline constexpr int kRows = 210;

struct PolicySet {
  std::vector<double> policy = std::vector<double>(kPolicy, 0.0);
  std::vector<double> table = std::vector<double>(kRows * 3, 0.0);
  double& P(int k) { return policy.at(k - 1); }
  double& T(int r, int c) { return table.at((c - 1) * kRows + (r - 1)); }
};

struct Unit {
  int age = 40;
  int year = 2020;
  std::vector<double> inputs = std::vector<double>(kInputs, 0.0);
  double& s(int k) { return inputs.at(k - 1); }
};

inline PolicySet example_policy(double tax_function) {
  PolicySet p;
  p.P(8) = 1;
  p.P(9) = 2012;
  p.P(14) = 1.0e9;
  p.P(15) = tax_function;
  p.P(21) = 0.2;
  p.P(22) = 0.4;
  p.P(33) = 0.4;
  p.P(47) = p.P(52) = p.P(57) = 1.0;
  p.P(49) = p.P(54) = 200;
  p.P(149) = 2;
  p.P(151) = 0.9, p.P(152) = 300, p.P(153) = 0.6, p.P(154) = 1e6;
  p.P(162) = 0.95, p.P(163) = 400, p.P(164) = 0.7, p.P(165) = 1e6;
  p.P(175) = 0.85, p.P(176) = 0.95, p.P(178) = 0.8, p.P(179) = 0.75;

  struct Cell {
    int row;
    int column;
    double value;
  };
  static const Cell kCells[] = {
      // income tax, National Insurance, savings
      {6, 1, 155.87}, {7, 1, 1923}, {14, 1, 0.5}, {9, 1, 659}, {10, 1, 2885},
      {102, 1, 1e6}, {103, 1, 1e6}, {104, 1, 1e6}, {11, 1, 0.2}, {12, 1, 0.4},
      {13, 1, 0.45}, {105, 1, 0.45}, {106, 1, 0.45}, {107, 1, 0.45}, {17, 1, 107},
      {18, 1, 817}, {19, 1, 0.12}, {20, 1, 0.02}, {100, 1, 0.016}, {200, 1, 96},
      {201, 1, 659}, {202, 1, 19.2}, {203, 1, 2885}, {204, 1, 9.6}, {6, 2, 155.87},
      {7, 2, 1923}, {8, 2, 0.5}, {6, 3, 200}, {7, 3, 480}, {8, 3, 1e6}, {9, 3, 0.5},
      {10, 3, 1e6}, {11, 3, 0.5},
      // carers, attendance and disability living allowance
      {191, 1, 58.45}, {192, 1, 100}, {193, 1, 1.0}, {194, 1, 150}, {196, 1, 32.6},
      {181, 1, 53}, {182, 1, 6}, {183, 1, 79}, {184, 1, 8}, {156, 1, 20.55},
      {157, 1, 5}, {158, 1, 51.85}, {159, 1, 7}, {160, 1, 77.45}, {161, 1, 9},
      {163, 1, 20.55}, {164, 1, 6}, {165, 1, 54.05}, {166, 1, 8}, {170, 1, 2650},
      {171, 1, 1130}, {174, 1, 30.35}, {175, 1, 43.3}, {177, 1, 60},
      // income support, better-off amount, pension credit, state pension
      {69, 1, 71}, {70, 1, 71}, {71, 1, 111.45}, {72, 1, 100000}, {73, 1, 0.0364},
      {74, 1, 64.99}, {75, 1, 64.99}, {76, 1, 64.99}, {114, 1, 6000}, {115, 1, 6000},
      {116, 1, 0.004}, {12, 2, 71}, {13, 2, 111.45}, {39, 2, 6000}, {40, 2, 6000},
      {41, 2, 0.004}, {19, 3, 142.7}, {20, 3, 111.8}, {22, 3, 217.9}, {23, 3, 177.9},
      {24, 3, 1.0}, {25, 3, 0.4}, {34, 3, 0.025}, {35, 3, 0.02}, {36, 3, 0.025},
      {14, 3, 107.45}, {15, 3, 171.85}, {39, 3, 10000}, {40, 3, 10000}, {41, 3, 0.002},
      {51, 3, 200}, {52, 3, 300},
      // employment and support allowance
      {143, 1, 71}, {144, 1, 111.45}, {146, 1, 28.45}, {147, 1, 6}, {148, 1, 34.8},
      {149, 1, 8}, {151, 1, 6000}, {152, 1, 6000}, {153, 1, 0.004},
      // tax credits and child benefit
      {23, 1, 37.0}, {24, 1, 36.4}, {25, 1, 15.0}, {26, 1, 175}, {27, 1, 300},
      {28, 1, 0.7}, {29, 1, 123.5}, {30, 1, 0.41}, {31, 1, 1e6}, {32, 1, 0.41},
      {33, 1, 0.5}, {34, 1, 25}, {36, 1, 10.5}, {38, 1, 52.6}, {39, 1, 307},
      {40, 1, 0.41}, {41, 1, 1e6}, {42, 1, 0.41}, {108, 1, 2}, {109, 1, 10},
      {64, 1, 20.3}, {65, 1, 13.4},
      // council tax, rents, housing support
      {81, 1, 15}, {82, 1, 20}, {87, 1, 20}, {88, 1, 25}, {93, 1, 25}, {94, 1, 30},
      {97, 1, 30}, {98, 1, 35}, {80, 1, 90}, {86, 1, 115}, {92, 1, 140}, {96, 1, 170},
      {45, 1, 71}, {46, 1, 71}, {47, 1, 111.45}, {48, 1, 64.99}, {49, 1, 17.4},
      {16, 2, 71}, {17, 2, 111.45}, {18, 2, 64.99}, {19, 2, 17.4}, {29, 3, 142.7},
      {30, 3, 217.9}, {51, 1, 1}, {55, 1, 17.1}, {56, 1, 0.65}, {57, 1, 0.2},
      {60, 1, 0.5}, {61, 1, 0.5}, {112, 1, 18},
      // integrated credit (off unless row 119 is set) and benefit cap
      {120, 1, 2013}, {121, 1, 0.65}, {123, 1, 100}, {124, 1, 170}, {126, 1, 100},
      {127, 1, 170}, {130, 1, 50}, {131, 1, 100}, {133, 1, 50}, {134, 1, 100},
      {136, 1, 100}, {137, 1, 1000}, {138, 1, 0.7}, {139, 1, 15000}, {110, 1, 500},
      {111, 1, 350}, {198, 1, 1},
      // pension-age schedules: only the default ages hold
      {1, 2, 1}, {2, 2, 1}, {84, 2, 65}, {104, 2, 62}, {105, 2, 2100}};
  for (const Cell& c : kCells) p.T(c.row, c.column) = c.value;
  // Step age cells that never hold, so the default rows decide.
  for (int row : {70, 73, 75, 77, 80, 82, 90, 93, 95, 97, 100, 102}) p.T(row, 2) = 999;
  // Equal weights of the disability care and mobility levels.
  for (int row = 142; row <= 172; ++row) p.T(row, 2) = 1.0;
  return p;
}

inline Unit base_unit() {
  Unit u;
  u.s(19) = 1;
  u.s(22) = 1;
  u.s(24) = 66;
  u.s(34) = -1;
  u.s(87) = 1;
  u.s(97) = 1;
  for (int k = 109; k <= 112; ++k) u.s(k) = 1.0;
  u.s(113) = 1.0;
  u.s(114) = 1.0;
  return u;
}

inline Unit single_adult_in_work() {
  Unit u = base_unit();
  u.s(1) = 1;
  u.s(3) = 450;
  u.s(5) = 2000;
  u.s(7) = 1.5;
  u.s(11) = 20;
  u.s(39) = 95;
  u.s(35) = 0.8;
  return u;
}

inline Unit couple_with_children() {
  Unit u = base_unit();
  u.age = 35;
  u.s(19) = 2;
  u.s(20) = 2;
  u.s(1) = 1;
  u.s(3) = 380;
  u.s(4) = 120;
  u.s(2) = 1;
  u.s(43) = 1;  // a child aged 2
  u.s(48) = 1;  // a child aged 7
  u.s(32) = 1;
  u.s(33) = 1;
  u.s(40) = 110;
  u.s(38) = 60;
  u.s(30) = 150000;
  u.s(31) = 3000;
  return u;
}

// Every mixture fractional and ten health states per adult above 0.01: the
// 2 x 10 x 10 x 2 x 2 x 2 states of the largest main pass.
inline Unit worst_case_unit() {
  Unit u = base_unit();
  u.age = 45;
  u.s(19) = 1.6;
  u.s(20) = 1.3;
  u.s(32) = 0.6;
  u.s(33) = 0.7;
  u.s(35) = 0.4;
  u.s(3) = 160;
  u.s(4) = 90;
  u.s(39) = 100;
  u.s(40) = 80;
  u.s(38) = 30;
  u.s(83) = 1;
  u.s(86) = -999;
  for (int k = 0; k < 10; ++k) {
    u.s(87 + k) = 0.1;
    u.s(97 + k) = 0.1;
  }
  return u;
}

inline double uniform(std::mt19937_64& rng, double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(rng() >> 11) * 0x1.0p-53);
}

// Health-state probabilities of one adult: often one certain state, else a
// few states with probabilities that sum to one.
inline void random_health(std::mt19937_64& rng, Unit& u, int first_slot, int max_states) {
  for (int k = 0; k < 10; ++k) u.s(first_slot + k) = 0.0;
  const int states = 1 + static_cast<int>(rng() % max_states);
  double left = 1.0;
  for (int j = 0; j < states; ++j) {
    const int state = static_cast<int>(rng() % 10);
    const double p = j + 1 == states ? left : left * uniform(rng, 0.2, 0.8);
    u.s(first_slot + state) += p;
    left -= p;
  }
}

// A random unit of working or pension age with mixtures of every kind; few
// health states per adult so that many units stay cheap.
inline Unit random_unit(std::mt19937_64& rng) {
  Unit u = base_unit();
  u.age = 18 + static_cast<int>(rng() % 75);
  u.year = 2012 + static_cast<int>(rng() % 20);
  u.s(24) = 65 + static_cast<int>(rng() % 3);
  const int adults_kind = static_cast<int>(rng() % 4);
  u.s(19) = adults_kind == 0 ? uniform(rng, 1, 2) : (adults_kind == 1 ? 2 : 1);
  const int children_kind = static_cast<int>(rng() % 3);
  if (children_kind == 1) {
    const int children = 1 + static_cast<int>(rng() % 3);
    u.s(20) = children;
    for (int c = 0; c < children; ++c) u.s(41 + static_cast<int>(rng() % 18)) += 1.0;
  } else if (children_kind == 2) {
    u.s(20) = uniform(rng, 0, 3);
  }
  const bool works_1 = rng() % 2 == 0;
  const bool works_2 = u.s(19) > 1.0 && rng() % 2 == 0;
  u.s(1) = works_1 ? 1 : 0;
  u.s(2) = works_2 ? 1 : 0;
  u.s(3) = works_1 ? uniform(rng, 50, 1500) : uniform(rng, 0, 40);
  u.s(4) = works_2 ? uniform(rng, 50, 900) : 0;
  u.s(5) = uniform(rng, 0, 20000);
  u.s(6) = uniform(rng, 0, 10000);
  u.s(7) = uniform(rng, -10, 30);
  u.s(8) = uniform(rng, -5, 15);
  u.s(11) = uniform(rng, 0, 0.05) * u.s(3);
  u.s(12) = uniform(rng, 0, 0.05) * u.s(4);
  u.s(13) = rng() % 5 == 0 ? uniform(rng, 0, 20) : 0;
  u.s(15) = u.age > 55 ? uniform(rng, 0, 300) : 0;
  u.s(16) = u.age > 55 && u.s(19) > 1 ? uniform(rng, 0, 150) : 0;
  u.s(21) = rng() % 3 == 0 ? 1 : 0;
  u.s(27) = uniform(rng, 0, 5000);
  u.s(29) = uniform(rng, 0, 30);
  u.s(30) = uniform(rng, 0, 200000);
  u.s(31) = uniform(rng, 0, 6000);
  const int own_kind = static_cast<int>(rng() % 3);
  u.s(32) = own_kind == 0 ? uniform(rng, 0, 1) : (own_kind == 1 ? 1 : 0);
  u.s(33) = rng() % 2 == 0 ? uniform(rng, 0, 1) : 1;
  u.s(34) = rng() % 2 == 0 ? -1 : uniform(rng, 0, 1);
  u.s(35) = uniform(rng, 0, 1);
  u.s(38) = rng() % 3 == 0 ? uniform(rng, 0, 200) : 0;
  u.s(39) = uniform(rng, 0, 200);
  u.s(40) = uniform(rng, 0, 150);
  if (rng() % 10 == 0) u.s(62 + static_cast<int>(rng() % 21)) = 1;
  u.s(83) = rng() % 8 == 0 ? 1 : 0;
  u.s(84) = rng() % 8 == 0 ? 1 : 0;
  u.s(85) = rng() % 4 == 0 ? 1 : 0;
  u.s(86) = rng() % 2 == 0 ? -999 : uniform(rng, 0, 20);
  random_health(rng, u, 87, 3);
  random_health(rng, u, 97, u.s(19) > 1 ? 3 : 1);
  u.s(107) = uniform(rng, 0, 20);
  u.s(108) = uniform(rng, 0, 10);
  for (int k = 109; k <= 112; ++k) u.s(k) = uniform(rng, 1.0, 1.3);
  u.s(114) = uniform(rng, 1.0, 1.5);
  u.s(115) = uniform(rng, 0, 10);
  u.s(116) = uniform(rng, 0, 15);
  return u;
}

}  // namespace taxes_examples
