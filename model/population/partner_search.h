#pragma once
// How the starting cross-section pairs the two records of a couple: the
// nearest record of the same benefit unit, looking at row - k before row + k
// for k = 1, 2, ... and taking row + k when both share the unit. The
// initialisation and the load's check of the records pair them alike.

template <typename UnitOf>
int nearest_row_of_same_unit(int row, int row_count, UnitOf&& unit_of) {
  const auto unit = unit_of(row);
  for (int k = 1; row - k >= 1 || row + k <= row_count; ++k) {
    int candidate = 0;
    if (row - k >= 1 && unit_of(row - k) == unit) candidate = row - k;
    if (row + k <= row_count && unit_of(row + k) == unit) candidate = row + k;
    if (candidate != 0) return candidate;
  }
  return 0;  // no other row of the unit
}
