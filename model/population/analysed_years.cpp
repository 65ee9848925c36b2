/*
 * Stops at the first asked year outside the held ones; a range that ends before it starts passes.
 */
#include "population/analysed_years.h"

#include <string>

#include "core/fatal.h"

void check_poverty_years_held(int first_year, int last_year, int first_year_held, int years_held) {
  for (int year = first_year; year <= last_year; ++year) {
    // Held from 2007 for 12 years, 2018 gives 12 and passes, 2019 gives 13 and stops.
    const int f = year - first_year_held + 1;
    if (f < 1 || f > years_held)
      fatal_stop({"the poverty analysis asks for the year " + std::to_string(year) +
                      " (AnalysisOptions elements 57 and 58), which the population does not hold",
                  "the years held are " + std::to_string(first_year_held) + " to " +
                      std::to_string(first_year_held + years_held - 1)});
  }
}
