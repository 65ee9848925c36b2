#pragma once
// Units and parameter sets shared by the tests of the UK regimes that take
// the rules of UK tax function 3.

#include <random>

#include "tax_call.h"

namespace taxes_testing {

// A unit of working age under UK tax function 3 that pays no tax (allowance
// and insurance threshold out of reach), takes up every benefit (expected-
// value mode with probability 1) and faces zero benefit rates until a test
// sets them.
inline TaxCall uk3_unit() {
  TaxCall call;
  call.year = 2020;
  call.P(8) = 1.0;
  call.P(15) = 3.0;
  call.P(9) = 2020.0;
  call.P(14) = 1.0e9;
  call.P(47) = call.P(52) = call.P(57) = 1.0;
  call.P(22) = 1.0;
  call.P(149) = 1.0;  // one income band of take-up, probability 1
  call.P(151) = 1.0;
  call.P(152) = 1.0e9;
  call.P(162) = 1.0;
  call.P(163) = 1.0e9;
  call.P(175) = call.P(176) = call.P(178) = call.P(179) = 1.0;
  for (int k = 109; k <= 114; ++k) call.in(k) = 1.0;
  call.in(19) = 1.0;
  call.in(22) = 1.0;
  call.in(24) = 65.0;
  call.in(34) = -1.0;
  call.in(35) = 1.0;
  call.x(6, 1) = call.x(6, 2) = call.x(6, 3) = 1.0e4;  // allowances
  call.x(7, 1) = call.x(7, 2) = call.x(7, 3) = 1.0e6;  // allowance income limits
  call.x(8, 3) = call.x(10, 3) = 1.0e6;
  call.x(17, 1) = 1.0e4;  // insurance threshold
  call.x(18, 1) = 1.0e6;
  return call;
}

// The income tax fixture: allowance 200 withdrawn at 50% above 1000; bands
// from 0, 500, 1500, 3000 at 10, 20, 40, 45%; insurance 10% from 100 to 1000
// and 2% above.
inline TaxCall uk3_tax_unit() {
  TaxCall call = uk3_unit();
  call.x(6, 1) = 200.0;
  call.x(7, 1) = 1000.0;
  call.x(14, 1) = 0.5;
  call.x(9, 1) = 500.0;
  call.x(10, 1) = 1500.0;
  call.x(102, 1) = 3000.0;
  call.x(103, 1) = 1.0e6;
  call.x(104, 1) = 2.0e6;
  call.x(11, 1) = 0.1;
  call.x(12, 1) = 0.2;
  call.x(13, 1) = 0.4;
  call.x(105, 1) = 0.45;
  call.x(106, 1) = 0.5;
  call.x(107, 1) = 0.6;
  call.x(17, 1) = 100.0;
  call.x(18, 1) = 1000.0;
  call.x(19, 1) = 0.1;
  call.x(20, 1) = 0.02;
  call.in(1) = 1.0;
  return call;
}

inline TaxCall lone_parent_in_work(double earnings) {
  TaxCall call = uk3_unit();
  call.in(1) = 1.0;
  call.in(20) = 2.0;
  call.in(3) = earnings;
  call.in(38) = 100.0;  // childcare
  auto x = [&call](int r) -> double& { return call.x(r, 1); };
  x(26) = 200.0;
  x(27) = 300.0;
  x(28) = 0.7;
  x(23) = 40.0;
  x(24) = 20.0;
  x(25) = 10.0;
  x(29) = 100.0;
  x(30) = 0.4;
  x(31) = 1.0e6;
  x(36) = 10.0;
  x(38) = 50.0;
  x(39) = 200.0;
  x(40) = 0.4;
  x(41) = 1.0e6;
  x(33) = 0.5;
  x(64) = 20.0;
  x(65) = 15.0;
  x(70) = 100.0;
  x(76) = 30.0;
  return call;
}

// A rich parameter set for the properties: every benefit has a rate.
inline TaxCall uk3_rich_unit() {
  TaxCall call = lone_parent_in_work(0.0);
  TaxCall taxes = uk3_tax_unit();
  for (int r : {6, 7, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 102, 103, 104, 105, 106, 107}) {
    call.x(r, 1) = taxes.x(r, 1);
  }
  auto x = [&call](int r) -> double& { return call.x(r, 1); };
  x(45) = 100.0; x(46) = 110.0; x(47) = 150.0; x(48) = 30.0; x(49) = 15.0;
  x(51) = 1.0; x(52) = 10.0; x(53) = 15.0; x(54) = 20.0; x(55) = 20.0;
  x(56) = 0.65; x(57) = 0.2; x(60) = 0.5; x(61) = 0.5;
  x(80) = 120.0; x(81) = 20.0; x(82) = 25.0; x(86) = 140.0; x(87) = 24.0; x(88) = 28.0;
  x(92) = 160.0; x(93) = 28.0; x(94) = 32.0; x(96) = 180.0; x(97) = 30.0; x(98) = 35.0;
  x(69) = 80.0; x(71) = 130.0; x(72) = 5200.0; x(73) = 1.0; x(114) = 6000.0; x(115) = 8000.0;
  x(116) = 0.002; x(143) = 70.0; x(144) = 110.0; x(146) = 25.0; x(147) = 5.0; x(148) = 35.0;
  x(149) = 8.0; x(151) = 6000.0; x(152) = 8000.0; x(153) = 0.002;
  x(156) = 20.0; x(157) = 3.0; x(158) = 50.0; x(159) = 6.0; x(160) = 80.0; x(161) = 9.0;
  x(163) = 10.0; x(164) = 5.0; x(165) = 40.0; x(166) = 8.0; x(170) = 520.0; x(171) = 1040.0;
  x(174) = 30.0; x(175) = 40.0; x(177) = 10.0; x(181) = 50.0; x(182) = 4.0; x(183) = 80.0;
  x(184) = 8.0; x(191) = 60.0; x(192) = 100.0; x(193) = 0.5; x(194) = 200.0; x(196) = 30.0;
  for (int r = 142; r <= 172; ++r) call.x(r, 2) = 1.0;
  call.x(14, 3) = 100.0; call.x(15, 3) = 160.0; call.x(19, 3) = 150.0; call.x(20, 3) = 120.0;
  call.x(22, 3) = 230.0; call.x(23, 3) = 190.0; call.x(24, 3) = 1.0; call.x(25, 3) = 0.4;
  call.x(29, 3) = 150.0; call.x(30, 3) = 230.0; call.x(51, 3) = 520.0; call.x(52, 3) = 1040.0;
  call.x(6, 3) = 250.0;
  return call;
}

inline TaxCall random_uk_unit(std::mt19937& rng) {
  std::uniform_real_distribution<double> money(0.0, 1500.0);
  std::uniform_int_distribution<int> flag(0, 1);
  std::uniform_int_distribution<int> count(0, 3);
  std::uniform_int_distribution<int> state(1, 10);
  TaxCall call = uk3_rich_unit();
  call.age = flag(rng) ? 40 : 70;
  call.in(1) = flag(rng);
  call.in(2) = flag(rng);
  call.in(3) = call.in(1) * money(rng);
  call.in(4) = call.in(2) * money(rng);
  call.in(107) = 0.1 * money(rng);
  call.in(11) = 0.05 * call.in(3);
  call.in(20) = count(rng);
  call.in(38) = 0.1 * money(rng);
  call.in(39) = 0.1 * money(rng);
  call.in(32) = 0.3 * flag(rng);
  call.in(33) = 0.5;
  call.in(40) = 0.05 * money(rng);
  call.in(35) = 0.7;
  call.in(83) = flag(rng);
  call.in(84) = flag(rng);
  call.in(87) = 0.0;
  call.in(97) = 0.0;
  call.in(86 + state(rng)) += 0.6;
  call.in(86 + state(rng)) += 0.4;
  call.in(96 + state(rng)) += 1.0;
  return call;
}

}  // namespace taxes_testing
