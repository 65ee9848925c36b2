#pragma once
// The close of one simulated year of a benefit unit: the consequences of the
// change of its adults between year y and y + 1 that earlier steps decided
// (marriage, separation, death, emigration), through the unit's reference row.
// The partner's row receives the unit's values; a marriage merges two units,
// a break-up splits one, the death of the last adult bequeaths its wealth;
// forward_projection_flags marks the rows that go on into year y + 1.
//
// A marriage, a break-up and a death reach the rows of other units (the
// joining adult, the heirs), and so does the hand-over of a grown child's
// history: close_marital_year runs those units after the parallel loop, in
// row order, so that the result does not depend on the number of threads.

#include <cstdint>

#include "core/arrays.h"
#include "core/job.h"
#include "events/unit_split.h"

// The simulation's work arrays and settings that the closing reads and writes.
struct MaritalContext {
  Array2<std::int32_t>& forward_projection_flags;  // row x year column
  Vec1<std::int32_t>& grown_child_row;             // row
  int records_complete_year = 0;
  WageFromProfiles wage_from_profiles;  // the wage events' routine, for a new single
};

void simulate_marital_status_transitions(Job& job, std::int32_t row, std::int32_t year,
                                         const UnitCloseArguments& args, MaritalContext& context);

// Whether the closing of the unit writes rows of other units (marriage,
// break-up, a row leaving the population), judged from the adult counts and
// presence without changing anything.
bool marital_transition_crosses_units(const Job& job, std::int32_t row, std::int32_t year);

// The arguments of a unit's closing from the reference adult's age in the year.
UnitCloseArguments unit_close_arguments(const Job& job, std::int32_t row, std::int32_t year);

// Every unit present in year y (through its reference row, rows 1..unit_count)
// closed in parallel (dynamic schedule), the units that reach other rows, and
// the hand-overs of grown children's histories, in a serial pass in row order
// after the loop.
void close_marital_year(Job& job, std::int32_t year, MaritalContext& context);
