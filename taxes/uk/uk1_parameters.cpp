/*
 * Turns one tax schedule table into the amounts and rates that UK tax function 1 works with. Money
 * amounts are multiplied by one of three factors from the shared input block, while rates, shares
 * and switches are copied as they stand. The target block exists once per thread, so the factors
 * must be in place before the setup runs, and its values hold until the next setup on that thread.
 */
#include "uk/uk1_parameters.h"

namespace taxes {

namespace {
thread_local Uk1Parameters parameters;
}

// The thread's copy is reached through this one look-up, made once by each
// routine that holds it: the compiler would repeat a look-up of the
// thread_local at every use, which for a library loaded at run time is a call.
[[gnu::noinline]] Uk1Parameters& uk1_parameters() { return parameters; }

// Overwrites every member except column 0 of CT, which stays 0, so nothing of an earlier unit
// survives in a reused block.
void uk1_benefit_parameter_setup(const ScheduleView& x, const SharedInputBlock& in,
                                 Uk1Parameters& p) {
  // Slot 109 scales allowances, thresholds and capital disregards, 111 award amounts and minimums,
  // 112 rent and council tax: 10 in row 45 with a factor of 1.1 gives 11.
  const double e109 = in.e[109], e111 = in.e[111], e112 = in.e[112];
  auto c1 = [&x](int r) { return x(r, 1); };
  auto c2 = [&x](int r) { return x(r, 2); };
  auto c3 = [&x](int r) { return x(r, 3); };

  p.ISs = c1(69) * e111;
  p.ISl = c1(70) * e111;
  p.ISc = c1(71) * e111;
  p.ISk = c1(75) * e111;
  p.KDs = c1(114) * e109;
  p.KDc = c1(115) * e109;
  p.TR = c1(116);
  p.ISmin = c1(146) * e111;
  p.ISsh = c1(147);
  p.W0 = c1(23) * e111;
  p.W2 = c1(24) * e111;
  p.W30 = c1(25) * e111;
  p.CS = c1(28);
  p.WA = round_code(c1(34), "a minimum age in row 34 of the tax schedule table");
  p.TH1 = c1(29) * e109;
  p.TP1 = c1(30);
  p.TH2 = c1(31) * e109;
  p.TP2 = c1(32);
  p.TH3 = c1(39) * e109;
  p.TP3 = c1(40);
  p.TH4 = c1(41) * e109;
  p.TP4 = c1(42);
  p.FE = c1(36) * e111;
  p.CE = c1(38) * e111;
  p.TCmin = c1(33) * e111;
  p.TCmin2 = c1(150) * e111;
  p.TCsh = c1(151);
  p.R[0] = c1(80) * e112;
  p.R[1] = c1(86) * e112;
  p.R[2] = c1(92) * e112;
  p.CT[0][1] = c1(81) * e112;
  p.CT[0][2] = c1(82) * e112;
  p.CT[1][1] = c1(87) * e112;
  p.CT[1][2] = c1(88) * e112;
  p.CT[2][1] = c1(93) * e112;
  p.CT[2][2] = c1(94) * e112;
  p.AAs0 = c1(45) * e109;
  p.AAs1 = c1(46) * e109;
  p.AAc = c1(47) * e109;
  p.AAk = c1(48) * e109;
  p.AAf = c1(49) * e109;
  p.DS = c1(52) * e109;
  p.DC = c1(53) * e109;
  p.DL = c1(54) * e109;
  p.DW = c1(55) * e109;
  p.TPH = c1(56);
  p.TPC = c1(57);
  p.HBmin = c1(60) * e111;
  p.CTBmin = c1(61) * e111;
  p.HBmin2 = c1(154) * e111;
  p.HBsh = c1(155);
  p.CTBmin2 = c1(158) * e111;
  p.CTBsh = c1(159);
  p.CB1 = c1(64) * e111;
  p.CBn = c1(65) * e111;
  p.UCon = c1(119);
  p.UCyr = round_code(c1(120), "a first year in row 120 of the tax schedule table");
  p.UCtp = c1(121);
  p.UCmin = c1(166) * e111;
  p.UCsh = c1(167);

  // A row number has a different meaning in each column: row 24 is W2 in column 1 but PT1 here.
  p.PT1 = c3(24);
  p.PT2 = c3(25);
  p.PKs3 = c3(39) * e109;
  p.PKc3 = c3(40) * e109;
  p.PTR3 = c3(41);
  p.PCmin3 = c3(48) * e111;
  p.PCsh3 = c3(49);
  p.PAs3 = c3(29) * e109;
  p.PAc3 = c3(30) * e109;
  p.HBmin3 = c3(52) * e111;
  p.HBsh3 = c3(53);
  p.CTBmin3 = c3(56) * e111;
  p.CTBsh3 = c3(57);

  p.GG1 = c2(12) * e111;
  p.GG2 = c2(13) * e111;
  p.PKs2 = c2(39) * e109;
  p.PKc2 = c2(40) * e109;
  p.PTR2 = c2(41);
  p.PCmin2 = c2(48) * e111;
  p.PCsh2 = c2(49);
  p.PAs2 = c2(16) * e109;
  p.PAc2 = c2(17) * e109;
  p.PAk2 = c2(18) * e109;
  p.PAf2 = c2(19) * e109;
  p.HBmin2p = c2(52) * e111;
  p.HBsh2p = c2(53);
  p.CTBmin2p = c2(56) * e111;
  p.CTBsh2p = c2(57);
}

}  // namespace taxes
