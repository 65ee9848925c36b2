#include "parameters/year_indexed_tables.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "parameters/partnership_blends.h"

namespace {

constexpr int kDemographicTableCount = 42;

// Table t on the grid. Inside its own years the workbook value; in a year y
// before its first year C, w^k x value(C) + (1 - w^k) x lead 1 with k = C - y;
// after its last year D, the same towards lead 2 with k = y - D. The
// extension always starts from the table's own first or last year of data.
// Ages outside the table's rows keep 0.
void place_table(const DerivationFrame& f, const DemographicSource& s, double w, int t,
                 Array3<double>& G) {
  const DemographicTableBounds& b = s.bounds;
  const int a_lo = std::max(b.first_row(t), f.first_table_age);
  const int a_hi = std::min(b.last_row(t), f.last_table_age);
  const int C = b.first_column(t), D = b.last_column(t);
  if (C > D) return;
  for (int y = f.first_table_year; y <= f.last_series_year; ++y) {
    const int year_idx = y - f.first_table_year + 1;
    for (int a = a_lo; a <= a_hi; ++a) {
      const int age_idx = a - f.first_table_age + 1;
      double value;
      if (y < C) {
        const double wk = std::pow(w, C - y);
        value = wk * s.at(a, C, t) + (1.0 - wk) * s.lead(a, 1, t);
      } else if (y > D) {
        const double wk = std::pow(w, y - D);
        value = wk * s.at(a, D, t) + (1.0 - wk) * s.lead(a, 2, t);
      } else {
        value = s.at(a, y, t);
      }
      G(age_idx, year_idx, t) = value;
    }
  }
}

// Mortality must cover every table age. A partnership table that ends early
// is closed by a certain event at the age after its last.
void check_mortality_coverage(const DerivationFrame& f, const DemographicSource& s, int t,
                              Array3<double>& G) {
  const int B = s.bounds.last_row(t);
  if (B >= f.last_table_age) return;
  if (t <= 2)
    fatal_stop({"must provide sufficient mortality probabilities",
                "for the entire simulated lifetime"});
  if (t > 16) return;
  const int row = B - f.first_table_age + 2;
  if (row < 1) return;  // the table ends below the grid: nothing to close
  for (int year_idx = 1; year_idx <= f.table_year_count(); ++year_idx) G(row, year_idx, t) = 1.0;
}

}  // namespace

void build_year_indexed_tables(const Job& job, const DerivationFrame& frame,
                               const DemographicSource& source, DerivationWork& work,
                               DerivedParameters& derived) {
  Array3<double>& G = work.YearIndexedDemographicTables;
  G.fill(0.0);
  const double w = job.options.SimulationFrameOptions(13);
  for (int t = 1; t <= kDemographicTableCount; ++t) {
    place_table(frame, source, w, t, G);
    check_mortality_coverage(frame, source, t, G);
  }
  set_lowest_age_blends(frame, source, work, derived);
  for (int year_idx = 1; year_idx <= frame.table_year_count(); ++year_idx)
    if (frame.table_age_count() >= 1) derived.CompositionRateTables(1)(1, year_idx) = 1.0;
}
