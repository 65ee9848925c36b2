#pragma once
// The demographic workbook as the derivation reads it: the block of its 42
// tables and their bounds. Block row r is age row_lo + r - 1; columns 1 and 2
// hold each table's two leading values (the distant past, the distant
// future), and year y sits in column y - column_lo + 3.

#include "core/arrays.h"
#include "parameters/derivation_frame.h"

struct DemographicSource {
  const Array3<double>& block;
  int row_lo;
  int column_lo;
  DemographicTableBounds bounds;

  double at(int age, int year, int table) const {
    return block(age - row_lo + 1, year - column_lo + 3, table);
  }
  double lead(int age, int column, int table) const {
    return block(age - row_lo + 1, column, table);
  }
};

// The work arrays of one derivation run.
struct DerivationWork {
  Array3<double> YearIndexedDemographicTables;  // table age x table year x 42
  Array2<double> SecondGroupShare;              // table age x table year
  Array2<double> SecondGroupShareLeadColumns;   // table age x lead column
  Array2<double> BlendedMortalityLeadColumns;   // table age x lead column
  TableFamily<Array4<double>, 2> FertilityCacheBlocks;  // child group x stored cohort x 5 x 5
};

// Shapes the work arrays for the frame's tables, zero-filled.
void allocate_derivation_work(const DerivationFrame& frame, DerivationWork& work);
