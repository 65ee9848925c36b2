#pragma once
// A row's total wealth w2 in period t: its free wealth and the balances it
// holds there (pension values, ISA, business wealth), as a simulated year's
// step leaves them. The forward step sets it at the end of each year; an
// arrival sets its own from the balances it was given.

#include <cstdint>

#include "population/population_store.h"

void set_total_wealth(PopulationStore& p, std::int32_t row, int t);
