#pragma once
// The starting population of a job whose simulations reuse the store (the
// budget-balance search): kept as the set-up built it, so that every later
// simulation starts from exactly the state a fresh build gives.
//
// A job that simulates its starting population more than once (the
// general-equilibrium, elasticities and estimation jobs) keeps it likewise
// and starts every later simulation from the copy.
//
// A simulation carries the store forward in place: it projects the family
// events and entrants of the cross-section under the trial's own decisions,
// links partners, fills the later columns, converts the money to the output
// prices, rescales or redraws some innovations and fills the innovations'
// per-unit records. Fitting such a store again to the frame cannot undo all of
// that (the entrants, partners and regions of the last trial stay, and the
// price round trip is not exact), so the set-up keeps a copy of what it built
// and the reuse road puts it back.

#include <functional>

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

// Before a job's first start: the set-up keeps the population it builds.
void keep_starting_population_for_reruns(Job& job);

// Runs `start` (the job's starting step, initialise_starting_population for
// the model) on its reuse road: with the from-data flag at 0 it puts the kept
// copy back in the store instead of building the population again; the flag
// is the job's again afterwards. Stops (an internal error) when the job did
// not keep its starting population.
void start_from_kept_population(Job& job, const std::function<void(Job&)>& start);

// After a job's last simulation: reuse off and the kept copy dropped; the
// store stays as the last simulation left it.
void end_reruns(Job& job);
