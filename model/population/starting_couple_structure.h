#pragma once
// The benefit units of starting_pop.dat as the initialisation will pair them,
// checked at load, before the solve: with explicit adults (ModelOptions
// element 18) a record whose field 5 gives 2 adults needs the other record of
// its unit (field 2) among the records read, the two records of a unit agree
// on the number of adults, two records of one adult each never share a unit,
// and no unit has more than two records. The initialisation would otherwise
// stop on such a unit only after the solve, or pair it wrongly.

#include <span>
#include <string>

#include "core/job.h"
#include "population/starting_pop_records.h"

// Stops naming the file, the records and the fields at the first unit that
// is not one single record or the two records of a couple. `file` is the
// quoted path of the file.
void check_starting_couple_structure(const Job& job, std::span<const StartingRecord> records,
                                     const std::string& file);
