#include "simulation/forward/indirect_taxes.h"

#include <algorithm>
#include <cmath>

#include "core/nint.h"

namespace {

// 50000 a year as a weekly amount: the cap on deflated income and spending
// where they enter the shares.
constexpr double kIndirectTaxCap = 50000.0 / 52.0;
constexpr int kItems = 7;

// Household term of an item's share: couples without children, then singles
// and couples by the strict bands of the number of children. A count on a band
// boundary (1.5, 2.5, 3.5) falls in no band.
double household_term(const OptionRecord& E, int base, double adults, double children) {
  const bool couple = adults > 1.5, single = adults < 1.5;
  int band = -1;  // 0 none, 1..3 that many, 4 four or more
  if (children < 0.5)
    band = 0;
  else if (children > 0.5 && children < 1.5)
    band = 1;
  else if (children > 1.5 && children < 2.5)
    band = 2;
  else if (children > 2.5 && children < 3.5)
    band = 3;
  else if (children > 3.5)
    band = 4;
  if (band < 0) return 0.0;
  if (band == 0) return couple ? E(base) : 0.0;
  if (single) return E(base + band);
  if (couple) return E(base + 4 + band);
  return 0.0;
}

}  // namespace

double compute_unit_indirect_taxes(Job& job, std::int32_t row, std::int32_t c, std::int32_t t,
                                   const UnitPeriodRecord& record, int education_level) {
  const JobOptions& o = job.options;
  const OptionRecord& E = o.IndirectTaxParameters;
  if (!(E(1) > 0.5)) return 0.0;
  PopulationStore& s = job.population;
  const double spending = s.cons(row, t) + s.comexcc(row, t) + s.comexhl(row, t) +
                          s.comexhs(row, t) + s.comexot(row, t);
  const double deflator = std::pow(1.0 + E(2), record(7));
  const double y = std::min(kIndirectTaxCap, s.net(row, t) / deflator);
  const double e = std::min(kIndirectTaxCap, spending / deflator);
  const double a = std::min(80, record(3));
  const double q =
      (education_level == nint(o.EducationOptions(1)) && o.EducationOptions(2) > 0.5) ? 1.0 : 0.0;
  const double adults = s.na(row, c), children = s.nk(row, c);
  StoreArray2* const items[kItems] = {&s.vat_sr, &s.vat_rr, &s.alc_dy, &s.tbc_dy,
                                      &s.ful_dy, &s.isr_dy, &s.ihr_dy};
  double total = 0.0;
  for (int item = 0; item < kItems; ++item) {
    const int b = 20 * (item + 1);
    const double tau = E(5 + item);
    const double share = E(b - 4) * a + E(b - 3) * a * a +
                         household_term(E, b, adults, children) + E(b + 9) * q + E(b + 10);
    const double amount =
        std::max(0.0, (share * tau + E(b - 2) * tau * y + tau * E(b - 1) * e) * spending);
    (*items[item])(row, t) = amount;
    total += amount;
  }
  return total;
}
