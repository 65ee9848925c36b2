#include "ireland/ie_parameters.h"

namespace taxes {

namespace {
thread_local IrishParameters parameters;
}

// The thread's copy is reached through this one look-up, made once by each
// routine that holds it: the compiler would repeat a look-up of the
// thread_local at every use, which for a library loaded at run time is a call.
[[gnu::noinline]] IrishParameters& irish_parameters() { return parameters; }

void ie_parameter_setup(const ScheduleView& x, const SharedInputBlock& in) {
  IrishParameters& p = irish_parameters();
  const double limits = in.e[110];
  const double rates = in.e[111];
  p.SP = x(2, 1) * rates;
  p.SPW = x(2, 3) * rates;
  p.OLD = x(3, 3) * rates;
  p.PW = x(4, 3) * rates;
  p.CP = x(4, 1) * limits;
  p.CE = x(5, 1) * limits;
  p.B1 = x(7, 1) * limits;
  p.B2 = x(8, 1) * limits;
  p.t1 = x(12, 1);
  p.t2 = x(13, 1);
  p.Q = x(15, 1) * limits;
  p.Qmin = x(16, 1) * limits;
  p.q = x(17, 1);
  p.Qmax = x(18, 1) * limits;
  p.U0 = x(20, 1) * limits;
  p.u1 = x(21, 1);
  p.u2 = x(22, 1);
  p.U1 = x(23, 1) * limits;
  p.Z1 = x(24, 1) * limits;
  p.Z2 = x(25, 1) * limits;
  p.Z0 = x(26, 1) * limits;
  p.z1 = x(27, 1);
  p.z2 = x(28, 1);
  p.z3 = x(29, 1);
  p.JA1 = x(37, 1) * rates;
  p.JA0 = x(38, 1) * rates;
  p.JAD = x(39, 1) * rates;
  p.JC1 = x(40, 1) * rates;
  p.JC2 = x(41, 1) * rates;
  p.JD = x(42, 1) * limits;
  p.JT = x(43, 1);
  p.JL = x(44, 1) * limits;
  p.H = round_code(x(46, 1), "minimum hours in row 46 of the tax schedule table");
  p.f = x(47, 1);
  for (int n = 1; n <= 8; ++n) p.F[n] = x(47 + n, 1) * limits;
  p.DJ = x(56, 1) * limits * x(58, 1);
  p.JR = x(57, 1);
  p.CB1 = x(60, 1) * rates;
  p.CB2 = x(61, 1) * rates;
  p.K = x(62, 1);
  p.DED = x(63, 1);
  p.NETE = x(64, 1);
  p.RS = x(65, 1);
  p.WL = x(67, 1) * limits;
  p.IL = x(68, 1) * limits;
  p.SS = x(69, 1) * rates;
  p.X1 = x(8, 3) * limits;
  p.X2 = x(9, 3) * limits;
  p.X3 = x(13, 3) * limits;
  p.XC1 = x(15, 3) * limits;
  p.XC2 = x(16, 3) * limits;
  p.m = x(17, 3);
}

}  // namespace taxes
