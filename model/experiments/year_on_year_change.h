#pragma once
// The mean change in log consumption from the reference year of the
// simulation to the next, over the rows of the store present in both years;
// with adults held explicitly (ModelOptions element 18) each row weighs
// 1 / the adults of its benefit unit in the next year, so a couple counts
// once.
//
// A row whose consumption is 0 or less in either year has no log change: it
// is left out and counted. With no row left the mean is not defined: a fatal
// stop naming the population and the years.

#include <cstdint>
#include <string>

#include "core/job.h"

struct YearOnYearChange {
  double mean = 0;
  std::int64_t rows_left_out = 0;  // present in both years, consumption 0 or less
};

// `what` names the population in the stop ("the baseline population").
YearOnYearChange mean_year_on_year_change(const Job& job, const std::string& what);

// Sets `mean` (the interface the rest of the system knows).
void mean_year_on_year_change(const Job& job, double& mean);
