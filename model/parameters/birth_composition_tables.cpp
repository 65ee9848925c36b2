/*
 * Copies demographic tables 31 to 42 into the composition and birth arrays, taking the yearly
 * values from the work grid and the two leading columns from the workbook block. The grid must
 * therefore be filled before the call.
 */
#include "parameters/birth_composition_tables.h"

namespace {

// The destination's extents set the range copied, so it must already be allocated.
void copy_layer(const Array3<double>& G, int table, Array2<double>& destination) {
  for (Array2<double>::Index year_idx = 1; year_idx <= destination.extent(2); ++year_idx)
    for (Array2<double>::Index age_idx = 1; age_idx <= destination.extent(1); ++age_idx)
      destination(age_idx, year_idx) = G(age_idx, year_idx, table);
}

}  // namespace

void copy_birth_and_composition_tables(const DerivationFrame& frame, const DemographicSource& source,
                                       const DerivationWork& work, DerivedParameters& derived) {
  const Array3<double>& G = work.YearIndexedDemographicTables;
  copy_layer(G, 31, derived.CompositionRateTables(2));
  copy_layer(G, 32, derived.CompositionRateTables(3));
  // Birth table m is demographic table 32 + m, so m = 3 reads table 35.
  for (int m = 1; m <= 10; ++m) {
    copy_layer(G, 32 + m, derived.BirthRateTables(m));
    Array2<double>& lead = derived.BirthRateLeadTables(m);
    for (int column = 1; column <= 2; ++column)
      for (int age_idx = 1; age_idx <= frame.table_age_count(); ++age_idx)
        lead(age_idx, column) = source.lead(frame.first_table_age + age_idx - 1, column, 32 + m);
  }
}
