#pragma once
// The one-year household step as the Monte Carlo loops of the derivation call
// it: HH_DEMOG_ANNUAL with subgroup 0, no marriage restriction, both adults in
// health state 1 and partner_exit -1 (the partner may die, the children of a
// dissolved couple are dropped). The loops hand it a woman's adults and
// children and her uniform draw; it leaves the end-of-year state in the
// thread's scratch.
//
// Each simulated woman (or unit) draws from a stream of her own,
// LecuyerStream(seed, substream), so the results repeat for a seed whatever
// the number of threads and the order in which the threads take the women.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/arrays.h"
#include "innovations/uniform_generator.h"

// One thread's vectors for a call, allocated once per thread.
struct HouseholdYearScratch {
  explicit HouseholdYearScratch(int child_age_slots)
      : children(child_age_slots),
        next_children(child_age_slots),
        departed_children(child_age_slots) {}
  Vec1<double> children;           // in: start of the year, slot k = child of age k - 1
  Vec1<double> next_children;      // out: end of the year
  Vec1<double> departed_children;  // out: not used by these loops
  double next_adults = 1.0;
  double birth = 0.0;
  int child_leaves = 0;
};

// step(age, year, table_mode, adults, draw, scratch): one year of the woman
// aged `age` in calendar `year`, from `adults` and scratch.children.
using HouseholdYearStep = std::function<void(int age, int year, int table_mode, double adults,
                                             double draw, HouseholdYearScratch& scratch)>;

inline std::vector<HouseholdYearScratch> household_scratch_per_thread(int threads,
                                                                      int child_age_slots) {
  return std::vector<HouseholdYearScratch>(static_cast<std::size_t>(threads),
                                           HouseholdYearScratch(child_age_slots));
}

// The substream of member `member` (1-based) of cohort `cohort` (1-based):
// distinct for every pair, so no two members share draws.
inline std::uint64_t member_substream(int cohort, int member) {
  return (static_cast<std::uint64_t>(cohort) << 32) | static_cast<std::uint32_t>(member);
}

// The seed of the members' streams, from two draws of the run's generator (so
// a seeded run repeats and a clock-seeded run differs from load to load).
inline std::uint64_t member_stream_seed(UniformGenerator& generator) {
  return generator.with_stream([](LecuyerStream& stream) {
    const auto high = static_cast<std::uint64_t>(stream.next() * 4294967296.0);
    const auto low = static_cast<std::uint64_t>(stream.next() * 4294967296.0);
    return (high << 32) ^ low;
  });
}
