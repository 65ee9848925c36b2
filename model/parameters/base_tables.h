#pragma once
// Starting values of the derived arrays that later steps fill in part, the
// health transition tables and the per-year table of the financial series.

#include "core/arrays.h"
#include "core/job.h"
#include "parameters/derivation_frame.h"

struct BaseTableSources {
  // Yearly series: R rows, column 1 the calendar year, then C series.
  const Array2<double>& yearly_series;
  // Health table 1: ages first..last, 9 x health states columns.
  const Array2<double>& health_first;
  int health_first_first_age, health_first_last_age;
  // Health table 2: ages first..last, 3 x health states^2 columns, 2 planes.
  const Array3<double>& health_second;
  int health_second_first_age, health_second_last_age;
};

void fill_base_tables(const Job& job, const DerivationFrame& frame, const BaseTableSources& sources,
                      DerivedParameters& derived);
