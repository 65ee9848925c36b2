#pragma once
// The wealth the last adult of a unit carries into year y + 1 when it dies in
// year y, shared among heirs as inheritances (the first free of each heir's
// five slots, at the heir's next age): the unit's children present next year
// or, for a single without such children, up to two persons of the target age
// max(20, age - 25), region and education without a donor yet (else the first
// with a donor and a free first slot). An heir with full slots gets nothing;
// the other shares are not raised. Partners who die together without children
// leave the wealth unassigned. The dead row keeps its w.
//
// Writes heirs anywhere in the population: run it in the serial pass after
// the parallel loop.

#include <cstdint>

#include "core/job.h"

void bequeath_wealth(Job& job, std::int32_t r, std::int32_t y, bool both_partners_died);

// The education level of a row at an age: the first stage level raised at
// every stage ended before the age; 1 without education modelled.
int education_level_at(const Job& job, std::int32_t row, int age);
