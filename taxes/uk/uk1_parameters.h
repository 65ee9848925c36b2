#pragma once
// The benefit parameters of UK tax function 1, uprated by their factors. Its
// income tax, national insurance, pension amounts and cohort ages take the
// rules of UK tax function 3 from their own copy (uk1_tax_parameters()).

#include "shared_inputs.h"
#include "tax_views.h"

namespace taxes {

struct Uk1Parameters {
  // Income-related top-up (working age).
  double ISs = 0, ISl = 0, ISc = 0, ISk = 0, KDs = 0, KDc = 0, TR = 0, ISmin = 0, ISsh = 0;
  // Working and child credit.
  double W0 = 0, W2 = 0, W30 = 0, CS = 0;
  int WA = 0;
  double TH1 = 0, TP1 = 0, TH2 = 0, TP2 = 0, TH3 = 0, TP3 = 0, TH4 = 0, TP4 = 0;
  double FE = 0, CE = 0, TCmin = 0, TCmin2 = 0, TCsh = 0;
  // Rent by children 0, 1, 2 or more; council tax by children and adults.
  double R[3] = {};
  double CT[3][3] = {};  // [children 0, 1, 2+][adults 1, 2]
  // Housing and council tax benefit below the age limit.
  double AAs0 = 0, AAs1 = 0, AAc = 0, AAk = 0, AAf = 0;
  double DS = 0, DC = 0, DL = 0, DW = 0, TPH = 0, TPC = 0, HBmin = 0, CTBmin = 0;
  double HBmin2 = 0, HBsh = 0, CTBmin2 = 0, CTBsh = 0;
  double CB1 = 0, CBn = 0;
  // Integrated benefit.
  double UCon = 0, UCtp = 0, UCmin = 0, UCsh = 0;
  int UCyr = 0;
  // Pension age.
  double PT1 = 0, PT2 = 0, PKs3 = 0, PKc3 = 0, PTR3 = 0, PCmin3 = 0, PCsh3 = 0;
  double PAs3 = 0, PAc3 = 0, HBmin3 = 0, HBsh3 = 0, CTBmin3 = 0, CTBsh3 = 0;
  // Pension-credit pass below the second cohort age.
  double GG1 = 0, GG2 = 0, PKs2 = 0, PKc2 = 0, PTR2 = 0, PCmin2 = 0, PCsh2 = 0;
  double PAs2 = 0, PAc2 = 0, PAk2 = 0, PAf2 = 0;
  double HBmin2p = 0, HBsh2p = 0, CTBmin2p = 0, CTBsh2p = 0;
};

// The block of the calling thread, reloaded by every call.
Uk1Parameters& uk1_parameters();

void uk1_benefit_parameter_setup(const ScheduleView& x, const SharedInputBlock& in,
                                 Uk1Parameters& p);

}  // namespace taxes
