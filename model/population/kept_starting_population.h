#pragma once
// The starting population of a job whose simulations reuse the store (the
// budget-balance search): kept as the set-up built it, so that every later
// simulation starts from exactly the state a fresh build gives.
//
// A simulation carries the store forward in place: it projects the family
// events and entrants of the cross-section under the trial's own decisions,
// links partners, fills the later columns, converts the money to the output
// prices, rescales or redraws some innovations and fills the innovations'
// per-unit records. Fitting such a store again to the frame cannot undo all of
// that (the entrants, partners and regions of the last trial stay, and the
// price round trip is not exact), so the set-up keeps a copy of what it built
// and the reuse road puts it back.

#include "core/job.h"

struct KeptStartingPopulation {
  PopulationStore store;
  // The innovations as they stood when the population was built: the draws
  // and the per-unit records the set-up reset or wrote.
  Innovations innovations;
  Array2<std::int32_t> cohort_education_counts;
  // The run-wide years the set-up wrote.
  int reference_cross_section_year = 0;
  int loaded_cross_section_year = 0;
  int demographic_projection_start_year = 0;
  int evolving_cross_section_year = 0;
  // Built from starting_pop.dat (its family and labour histories are matched
  // by the simulation that starts from it), not from a saved population.
  bool from_cross_section = false;
};

// Keeps the population the set-up has just built, when the job allows reuse
// (otherwise nothing is kept and any earlier copy is dropped).
void keep_starting_population(Job& job, bool from_cross_section);

// Puts the kept population back in the store, with its innovations and
// years; false (and nothing changed) when none is kept.
bool restore_starting_population(Job& job);

// True when the store holds a starting cross-section whose histories the next
// simulation matches: the job builds from starting_pop.dat, or the reuse road
// put back a population built that way.
bool starting_cross_section_in_store(const Job& job);
