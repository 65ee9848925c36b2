/*
 * Repacks the loaded workbook tables into the input form of derive_parameters and runs it on the
 * job.
 */
#include "parameters/cohort_allocate.h"

#include "parameters/derive_parameters.h"

void COHORT_ALLOCATE(Job& job, const WorkbookTables& tables) {
  const DemographicWorkbookTables& demographic = tables.demographic;
  const TableBounds& b = demographic.bounds;
  const HealthWorkbookTables& health = tables.health;
  // The braces fill members by position, so the bounds must stay in the order first row, last row,
  // first column, last column.
  const DerivationInputs inputs{
      tables,
      {demographic.DB.values, demographic.DB.row_lo, demographic.DB.column_lo,
       {b.first_row, b.last_row, b.first_column, b.last_column}},
      {tables.financial.FD, health.H1, health.A1, health.B1, health.H2, health.A2, health.B2},
      tables.financial.E};
  derive_parameters(job, inputs);
}
