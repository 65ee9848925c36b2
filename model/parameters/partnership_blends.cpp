#include "parameters/partnership_blends.h"

namespace {

constexpr double kRadix = 100000.0;
// A group meets certain death where its rate is within this of the radix, or
// above it.
constexpr double kCertainTolerance = 0.00001;
constexpr int kMembers = 14;

bool certain_death(double rate) { return kRadix - rate < kCertainTolerance; }

// One cell of the recursion. `previous` gives table k at the cell looked back
// to, `current` at this cell; prev_share and prev_mortality are f and q there.
// Writes f, q and the 14 members of this cell through `out`.
template <typename Previous, typename Current, typename Out>
void blend_cell(Previous previous, Current current, double prev_share, double prev_mortality,
                Out out) {
  if (certain_death(previous(1))) {
    if (certain_death(previous(2))) {
      out.set(1.0, 1.0, [](int) { return 0.0; });
    } else {
      // Only the second group survives.
      out.set(1.0, current(2) / kRadix,
              [&](int m) { return current(kPartnershipFirstGroupTable[m - 1] + 7); });
    }
  } else if (prev_mortality < 1.0) {
    const double f = (1.0 - previous(2) / kRadix) * prev_share / (1.0 - prev_mortality);
    out.set(f, (f * current(2) + (1.0 - f) * current(1)) / kRadix, [&](int m) {
      const int k = kPartnershipFirstGroupTable[m - 1];
      return (1.0 - f) * current(k) + f * current(k + 7);
    });
  } else {
    out.set(1.0, 1.0, [](int) { return 0.0; });  // nobody survived the cell before
  }
}

// Where a cell's results go: the share, the blended mortality and the members
// at one (age, column) of grid or lead arrays.
struct CellTarget {
  Array2<double>& share;
  Array2<double>& mortality;
  TableFamily<Array2<double>, 14>& members;
  int age_idx, column;

  template <typename Member>
  void set(double f, double q, Member member) {
    share(age_idx, column) = f;
    mortality(age_idx, column) = q;
    for (int m = 1; m <= kMembers; ++m) members(m)(age_idx, column) = member(m);
  }
};

}  // namespace

void set_lowest_age_blends(const DerivationFrame& frame, const DemographicSource& source,
                           DerivationWork& work, DerivedParameters& d) {
  if (frame.table_age_count() < 1) return;
  const Array3<double>& G = work.YearIndexedDemographicTables;
  for (int year_idx = 1; year_idx <= frame.table_year_count(); ++year_idx) {
    auto rate = [&](int k) { return G(1, year_idx, k); };
    CellTarget{work.SecondGroupShare, d.pmort_all2, d.PartnershipRateTables, 1, year_idx}.set(
        0.5, 0.5 * (rate(1) + rate(2)) / kRadix, [&](int m) {
          const int k = kPartnershipFirstGroupTable[m - 1];
          return 0.5 * (rate(k) + rate(k + 7));
        });
  }
  const int age = frame.first_table_age;
  for (int column = 1; column <= 2; ++column) {
    auto rate = [&](int k) { return source.lead(age, column, k); };
    CellTarget{work.SecondGroupShareLeadColumns, work.BlendedMortalityLeadColumns,
               d.PartnershipRateLeadTables, 1, column}
        .set(0.5, 0.5 * (rate(1) + rate(2)) / kRadix, [&](int m) {
          const int k = kPartnershipFirstGroupTable[m - 1];
          return 0.5 * (rate(k) + rate(k + 7));
        });
  }
}

void blend_partnership_tables(const DerivationFrame& frame, const DemographicSource& source,
                              DerivationWork& work, DerivedParameters& d) {
  const Array3<double>& G = work.YearIndexedDemographicTables;
  Array2<double>& f = work.SecondGroupShare;
  // The year loop is outside: every age of the previous year is final before
  // a year starts, and the first year looks back to itself.
  for (int year_idx = 1; year_idx <= frame.table_year_count(); ++year_idx) {
    const int p = std::max(year_idx - 1, 1);
    for (int age_idx = 2; age_idx <= frame.table_age_count(); ++age_idx) {
      blend_cell([&](int k) { return G(age_idx - 1, p, k); },
                 [&](int k) { return G(age_idx, year_idx, k); }, f(age_idx - 1, p),
                 d.pmort_all2(age_idx - 1, p),
                 CellTarget{f, d.pmort_all2, d.PartnershipRateTables, age_idx, year_idx});
    }
  }
  Array2<double>& lead_f = work.SecondGroupShareLeadColumns;
  Array2<double>& lead_q = work.BlendedMortalityLeadColumns;
  for (int column = 1; column <= 2; ++column) {
    for (int age_idx = 2; age_idx <= frame.table_age_count(); ++age_idx) {
      const int age = frame.first_table_age + age_idx - 1;
      blend_cell([&](int k) { return source.lead(age - 1, column, k); },
                 [&](int k) { return source.lead(age, column, k); }, lead_f(age_idx - 1, column),
                 lead_q(age_idx - 1, column),
                 CellTarget{lead_f, lead_q, d.PartnershipRateLeadTables, age_idx, column});
    }
  }
}
