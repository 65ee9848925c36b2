#pragma once
// Deciles of the reduced-form units in one ranking: the ranking values of all
// rows in ascending order (ties in row order), counted per period column and
// unit type; a unit moves to the next decile once its place in the order
// passes the rounded boundary N / 10 x decile, N being the count of its
// column and type.

#include <cstdint>

#include "simulation/reduced_forms/reduced_form_units.h"

struct DecileRanking {
  int ReducedFormUnit::*decile = nullptr;        // where each unit's decile goes
  const Array2<std::int32_t>* counts = nullptr;  // N by column and unit type
  bool earners_only = false;                     // only units whose value exceeds 0.01 take part
  // With earners only: a column and type with at most this many units puts
  // them all in decile 5.
  int small_group = 0;
};

// Ranks the ranking values of `units` and gives every unit of every column of
// the call that takes part its decile.
void assign_reduced_form_deciles(ReducedFormUnits& units, const DecileRanking& ranking);
