/*
 * Reduces one year of a population to its table of age-group statistics and its macro aggregates.
 * store_year_columns and base_year_columns wrap the two sources in the same YearColumns, so the
 * age-group code runs unchanged on either. The columns are pointers into the source's arrays,
 * which must stay alive and unresized while they are in use. The sums allow for a null cpinc, ri,
 * taxagg or indirect block; the other columns they use are read without a test and must be there
 * when there are rows.
 */
#include <algorithm>
#include <cmath>

#include "analysis/high_level_stats.h"
#include "core/nint.h"
#include "core/parallel_for.h"

namespace {

template <typename A>
const double* column_of(const A& a, int column) {
  return a.present() && a.extent(1) > 0 ? &a(1, column) : nullptr;
}
const double* base_column(const Array2<double>& a, int column) {
  return a.extent(1) > 0 && a.extent(2) >= column ? &a(1, column) : nullptr;
}

double at(const double* values, int row) { return values ? values[row - 1] : 0.0; }

// The comex columns are read only with PolicyParameters element 10 on, and must then be present.
double spending_of(const Job& job, const YearColumns& y, int row) {
  double c = y.cons[row - 1];
  if (job.options.PolicyParameters(10) > 0.5)
    for (const double* part : y.comex) c += part[row - 1];
  return c;
}

double indirect_of(const YearColumns& y, int row) {
  double total = 0.0;
  for (const double* part : y.indirect) total += part[row - 1];
  return total;
}

}  // namespace

YearColumns store_year_columns(const PopulationStore& s, int column) {
  YearColumns y;
  y.rows = s.unit_count;
  // Without rows there is no element (1, column) to point at; the columns stay null and the row
  // loops do not run.
  if (y.rows <= 0) return y;
  y.age = column_of(s.age, column);
  y.na = column_of(s.na, column);
  y.emp1 = column_of(s.emp1, column);
  y.emp2 = column_of(s.emp2, column);
  y.leis = column_of(s.leis, column);
  y.labinc = column_of(s.labinc, column);
  y.w = column_of(s.w, column);
  y.prett = column_of(s.prett, column);
  y.peninc = column_of(s.peninc, column);
  y.benagg = column_of(s.benagg, column);
  y.nic = column_of(s.nic, column);
  y.ppc = column_of(s.ppc, column);
  y.net = column_of(s.net, column);
  y.cpinc = column_of(s.cpinc, column);
  y.ri = column_of(s.ri, column);
  y.w2 = column_of(s.w2, column);
  y.Val = column_of(s.Val, column);
  y.cons = column_of(s.cons, column);
  y.taxagg = column_of(s.taxagg, column);
  for (int k = 1; k <= 7; ++k) y.tax[k - 1] = &s.tax(1, column, k);
  const StoreArray2* comex[4] = {&s.comexcc, &s.comexhl, &s.comexhs, &s.comexot};
  for (int k = 0; k < 4; ++k) y.comex[k] = column_of(*comex[k], column);
  // alc_dy stands for the seven: its presence decides whether they are taken.
  if (s.alc_dy.present()) {
    const StoreArray2* indirect[kIndirectTaxArrays] = {&s.alc_dy, &s.ful_dy, &s.ihr_dy, &s.isr_dy,
                                                       &s.tbc_dy, &s.vat_sr, &s.vat_rr};
    for (int k = 0; k < kIndirectTaxArrays; ++k) y.indirect[k] = column_of(*indirect[k], column);
  }
  return y;
}

YearColumns base_year_columns(const HighLevelBase& b, int rows, int column) {
  YearColumns y;
  y.rows = rows;
  if (rows <= 0) return y;
  y.age = base_column(b.age, column);
  y.na = base_column(b.na, column);
  y.emp1 = base_column(b.emp1, column);
  y.emp2 = base_column(b.emp2, column);
  y.leis = base_column(b.leis, column);
  y.labinc = base_column(b.labinc, column);
  y.w = base_column(b.w, column);
  y.prett = base_column(b.prett, column);
  y.peninc = base_column(b.peninc, column);
  y.benagg = base_column(b.benagg, column);
  y.nic = base_column(b.nic, column);
  y.ppc = base_column(b.ppc, column);
  y.net = base_column(b.net, column);
  y.cpinc = b.has_cpinc ? base_column(b.cpinc, column) : nullptr;
  y.ri = b.has_ri ? base_column(b.ri, column) : nullptr;
  y.w2 = base_column(b.w2, column);
  y.Val = base_column(b.Val, column);
  y.cons = base_column(b.cons, column);
  for (int k = 1; k <= 7; ++k) y.tax[k - 1] = &b.tax(1, column, k);
  const Array2<double>* comex[4] = {&b.comexcc, &b.comexhl, &b.comexhs, &b.comexot};
  for (int k = 0; k < 4; ++k) y.comex[k] = base_column(*comex[k], column);
  if (b.has_indirect)
    for (int k = 0; k < kIndirectTaxArrays; ++k) y.indirect[k] = base_column(b.indirect[k], column);
  return y;
}

// Adds the rows' amounts into column g, turns the sums into means per row, then derives entries 1,
// 11 and 26. It writes to no other column, which lets the groups run in parallel.
void compute_age_group_column(const Job& job, const YearColumns& y, int g, Array2<double>& table) {
  const OptionRecord& mo = job.options.ModelOptions;
  const int lowest[kAgeGroups] = {20, 50, 65, nint(mo(6))};
  // Both bounds are inclusive. Group 4 can overlap the others, so a row may count in two groups.
  const int highest[kAgeGroups] = {49, 64, nint(mo(7)), nint(mo(7))};
  const bool indirect = y.indirect[0] != nullptr;
  const double scale = job.options.SimulationFrameOptions(1);
  auto e = [&](int k) -> double& { return table(k, g); };
  int n = 0;
  for (int row = 1; row <= y.rows; ++row) {
    const double age = y.age[row - 1];
    if (!(age > 0.1)) continue;
    // Rounding decides the edges: 49.4 falls in group 1 and 49.5 in group 2.
    const int r = nint(age);
    if (r < lowest[g - 1] || r > highest[g - 1]) continue;
    ++n;
    // Amounts are shared among the unit's adults: a net of 500 with na 2 adds 250. Entries 3 and
    // 38 are added undivided.
    const double a = y.na[row - 1];
    const double w = y.w[row - 1];
    e(2) += (std::min(1.0, y.emp1[row - 1]) + std::min(1.0, y.emp2[row - 1])) / a;
    e(3) += 14.0 * 7.0 * (1.0 - y.leis[row - 1]);
    e(10) += y.prett[row - 1] / a;
    e(12) += y.labinc[row - 1] / a;
    e(13) += y.peninc[row - 1] / a;
    e(14) += (y.benagg[row - 1] + at(y.cpinc, row)) / a;
    for (int c = 1; c <= 7; ++c) e(14 + c) += y.tax[c - 1][row - 1] / a;
    e(22) += y.nic[row - 1] / a;
    e(23) += y.ppc[row - 1] / a;
    e(24) += y.net[row - 1] / a;
    if (indirect) e(25) += indirect_of(y, row) / a;
    e(27) += spending_of(job, y, row) / a;
    e(30) += w / a;
    // Debt is summed as a positive number, and the cut lies just below zero: -0.01 still goes to
    // entry 32, -0.011 to entry 31. Entry 32 minus entry 31 gives entry 30.
    if (w < -0.01) {
      e(31) += -(w / a);
    } else {
      e(32) += w / a;
    }
    // Entries 33 and 34 add up to entry 30: w 200, ri 0.25 and a 2 give 25 and 75. Without ri the
    // whole amount goes to entry 34.
    if (y.ri) {
      e(33) += w * y.ri[row - 1] / a;
      e(34) += w * (1.0 - y.ri[row - 1]) / a;
    } else {
      e(34) += w / a;
    }
    e(35) += (y.w2[row - 1] - w) / a;
    e(36) += y.w2[row - 1] / a;
    e(38) += y.Val[row - 1];
  }
  // An empty group keeps its zeros instead of dividing by zero. Entry 1 is a scaled count, not a
  // mean, so it is set after this step.
  if (n > 0)
    for (int k = 1; k <= kGroupStatistics; ++k) e(k) /= n;
  e(1) = n * scale / 1000000.0;
  e(11) = e(10) - e(12) - e(13);
  // Entry 26 is entry 14 less the indirect taxes, the seven tax components and nic: 3.0 of
  // benefits and 0.5 of one component leave 2.5.
  double out = e(25);
  for (int k = 15; k <= 22; ++k) out += e(k);
  e(26) = e(14) - out;
}

Array2<double> compute_age_group_statistics(const Job& job, const YearColumns& y) {
  Array2<double> table(kGroupStatistics, kAgeGroups);
  parallel_for(1, kAgeGroups + 1, Schedule::kStatic, [&](int, std::int64_t g) {
    compute_age_group_column(job, y, static_cast<int>(g), table);
  });
  return table;
}

// Weekly flows are multiplied by 52 to give yearly ones, while w2 is taken as it stands.
MacroAggregates compute_macro_aggregates(const Job& job, const YearColumns& y) {
  const JobOptions& o = job.options;
  const OptionRecord& eo = o.EconomyOptions;
  const bool per_adult = o.ModelOptions(18) > 0.5;
  const bool indirect = y.indirect[0] != nullptr;
  double A = 0.0, B = 0.0, S = 0.0, V = 0.0;
  for (int row = 1; row <= y.rows; ++row) {
    if (!(y.age[row - 1] > 0.5)) continue;
    const double d = per_adult ? y.na[row - 1] : 1.0;
    A += y.w2[row - 1] / d;
    B += 52.0 * y.labinc[row - 1] / d;
    S += 52.0 * spending_of(job, y, row) / d;
    V += 52.0 * (at(y.taxagg, row) + y.nic[row - 1] - y.benagg[row - 1] - at(y.cpinc, row)) / d;
    if (indirect) V += 52.0 * indirect_of(y, row) / d;
  }
  const double scale = o.SimulationFrameOptions(1);
  // eo(11) is in billions: a w2 sum of 21e6 at scale 1000 gives 21e9, and eo(11) = 1 leaves 20e9.
  const double K = scale * A - eo(11) * 1e9;
  const double L = scale * B, C = scale * S, D = scale * V;
  // The exponent of a CES production function with elasticity eo(14), which must be neither 0 nor
  // 1: 0.5 gives rho = -1, while 1 would give rho = 0 and a division by zero in 1 / rho.
  const double rho = 1.0 - 1.0 / eo(14);
  const double alpha = eo(12);
  const double Y =
      eo(15) * std::pow(alpha * std::pow(K, rho) + (1.0 - alpha) * std::pow(L, rho), 1.0 / rho);
  const double KC = (eo(9) + eo(13)) * K;
  const double G = eo(16) * Y;
  const double R = Y - C - KC - G;
  MacroAggregates m;
  const double values[8] = {Y, K, L, C, KC, G, R, D};
  for (int k = 0; k < 8; ++k) m.items[k] = values[k] / 1e9;
  // Taken from items already in billions. The last item is a percentage instead: 1.03 becomes 3.
  m.items[8] = m.items[6] - m.items[7];
  m.items[9] = (o.ExpectationOptions(1) - 1.0) * 100.0;
  return m;
}
