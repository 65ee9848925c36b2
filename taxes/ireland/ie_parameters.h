#pragma once
// The Irish parameter block: columns 1 and 3 of the tax schedule table,
// thresholds, bands, credits and limits uprated by input element 110,
// payment rates by element 111. Reloaded at every call.

#include "shared_inputs.h"
#include "tax_views.h"

namespace taxes {

struct IrishParameters {
  // Pensions (weekly unless said otherwise).
  double SP = 0, SPW = 0, OLD = 0, PW = 0;  // SP and PW are yearly amounts
  // Income tax (yearly).
  double CP = 0, CE = 0, B1 = 0, B2 = 0, t1 = 0, t2 = 0;
  double X1 = 0, X2 = 0, X3 = 0, XC1 = 0, XC2 = 0, m = 0;
  // Social insurance and the two levies (yearly).
  double Q = 0, Qmin = 0, q = 0, Qmax = 0;
  double U0 = 0, u1 = 0, u2 = 0, U1 = 0;
  double Z0 = 0, Z1 = 0, Z2 = 0, z1 = 0, z2 = 0, z3 = 0;
  // Means-tested and one-parent payments (weekly).
  double JA1 = 0, JA0 = 0, JAD = 0, JC1 = 0, JC2 = 0, JD = 0, JT = 0, JL = 0;
  double DJ = 0;  // disregard per adult in work, already times x(58,1)
  double JR = 0;
  // In-work family payment (weekly limits F(1) .. F(7), F(8) for 8 to 12 children).
  int H = 0;
  double f = 0;
  double F[9] = {};
  // Child benefit (monthly amounts per child).
  double CB1 = 0, CB2 = 0, K = 0;
  // Pension contributions and the small supplement.
  double DED = 0, NETE = 0, RS = 0, WL = 0, IL = 0, SS = 0;
};

// The block of the calling thread, reloaded by every call.
IrishParameters& irish_parameters();

void ie_parameter_setup(const ScheduleView& x, const SharedInputBlock& in);

}  // namespace taxes
