#include "population/family_history_search.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "events/demographic_setup.h"
#include "events/household_history_plan.h"
#include "innovations/uniform_generator.h"

namespace {

// Tries searched on the calling thread before the search goes parallel (most
// persons match within a few, tries 2 .. kOrderedEnd - 1).
constexpr int kOrderedTries = 64;
constexpr int kLastTry = kFamilyHistoryTries - 1;
constexpr int kOrderedEnd = 2 + kOrderedTries;
static_assert(kOrderedEnd <= kLastTry);

// The first tries of each parallel chunk, and one past the last try: small
// chunks first, where most of the searches that go parallel end, so that the
// threads share even a short search; then chunks twice as long after every
// eight, up to kMaxChunkTries, for a search that goes on to the last try.
constexpr int kFirstChunkTries = 32;
constexpr int kMaxChunkTries = 512;
const std::vector<int>& parallel_chunk_starts() {
  static const std::vector<int> starts = [] {
    std::vector<int> v;
    int size = kFirstChunkTries;
    for (int from = kOrderedEnd; from <= kLastTry; from += size) {
      v.push_back(from);
      if (v.size() % 8 == 0) size = std::min(2 * size, kMaxChunkTries);
    }
    v.push_back(kLastTry + 1);
    return v;
  }();
  return starts;
}

using Score = FamilyHistoryScore;

// The score of a simulated household with `adults` adults whose child at slot
// j is `child(j)` (0 or 1): 0 for an exact match; 999 for the wrong number of
// adults; for each simulated child that the data show at an older slot the
// distance, and the penalty for one they do not show at all.
template <typename Child>
Score history_score(const FamilyHistoryTarget& target, int adults, Child&& child, int* flags) {
  const int X = static_cast<int>(target.children.size());
  const bool adults_ok = adults == nint(target.adults);
  double s = adults_ok ? 0 : 999;
  bool any_flag = false;
  for (int j = 1; j <= X; ++j) {
    flags[j - 1] = target.compare && child(j) != nint(target.children[j - 1]) ? 1 : 0;
    any_flag = any_flag || flags[j - 1] == 1;
  }
  if (adults_ok && !any_flag) return {0, true};
  for (int q0 = 1; q0 <= X; ++q0) {
    if (flags[q0 - 1] != 1) continue;
    if (q0 == X) {
      s += target.penalty;
      continue;
    }
    int found = 0;
    for (int q = q0 + 1; q <= X && found == 0; ++q)
      if (flags[q - 1] == 1 && nint(target.children[q - 1]) == child(q0)) found = q;
    flags[q0 - 1] = 0;
    if (found) {
      flags[found - 1] = 0;
      s += found - q0;
    } else {
      s += target.penalty;
    }
  }
  return {s, false};
}

// The target as masks of the child slots 1..X (bit j - 1 for slot j): the
// slots observed with no child, with one, and all of them.
struct TargetMasks {
  int adults = 0;
  int X = 0;
  std::uint64_t slots = 0, zeros = 0, ones = 0;
  bool compare = false;
  double penalty = 0;

  explicit TargetMasks(const FamilyHistoryTarget& target)
      : adults(nint(target.adults)),
        X(static_cast<int>(target.children.size())),
        compare(target.compare),
        penalty(target.penalty) {
    for (int j = 1; j <= X; ++j) {
      const std::uint64_t bit = std::uint64_t{1} << (j - 1);
      slots |= bit;
      const int observed = nint(target.children[static_cast<std::size_t>(j - 1)]);
      if (observed == 0) zeros |= bit;
      if (observed == 1) ones |= bit;
    }
  }
};

// history_score of a replayed household (X at most 63), on the masks: a slot
// is flagged where the child differs from the observed count, and the flags
// are taken lowest first, as history_score takes them.
Score planned_score(const TargetMasks& target, const HouseholdEnd& end) {
  const bool adults_ok = end.adults == target.adults;
  double s = adults_ok ? 0 : 999;
  std::uint64_t flags =
      target.compare ? ((end.children & ~target.ones) | (~end.children & ~target.zeros)) & target.slots
                     : 0;
  if (adults_ok && flags == 0) return {0, true};
  while (flags != 0) {
    const int q0 = __builtin_ctzll(flags) + 1;
    flags &= flags - 1;
    if (q0 == target.X) {
      s += target.penalty;
      continue;
    }
    // A later flagged slot whose observed count is this slot's child.
    const std::uint64_t same = ((end.children >> (q0 - 1)) & 1) != 0 ? target.ones : target.zeros;
    const std::uint64_t candidates = flags & same;
    if (candidates != 0) {
      const int found = __builtin_ctzll(candidates) + 1;
      flags &= ~(std::uint64_t{1} << (found - 1));
      s += found - q0;
    } else {
      s += target.penalty;
    }
  }
  return {s, false};
}

Score recorded_score(const Job& job, std::int32_t row, int h, const FamilyHistoryTarget& target,
                     int* flags) {
  const Innovations& in = job.innovations;
  return history_score(target, nint(in.adults_by_age(row, h)),
                       [&](int j) { return nint(in.children_by_age(row, h, j)); }, flags);
}

void impose_children(Job& job, std::int32_t row, int h, const FamilyHistoryTarget& target) {
  for (std::size_t j = 1; j <= target.children.size(); ++j)
    job.innovations.children_by_age(row, h, j) = target.children[j - 1];
}

LecuyerStream generator_stream(UniformGenerator& generator) {
  return generator.with_stream([](LecuyerStream& s) { return s; });
}

void set_generator_stream(UniformGenerator& generator, const LecuyerStream& stream) {
  generator.with_stream([&](LecuyerStream& s) { s = stream; });
}

// AnalysisOptions 48 = 2: every person keeps the history of the stored draws.
bool nothing_searched(const Job& job) { return std::fabs(job.options.AnalysisOptions(48) - 2) < 0.5; }

// The search in try order, every history rebuilt in the records; try 1 is
// rebuilt and scored already.
FamilyHistoryOutcome ordered_search(Job& job, std::int32_t row, int h, std::int32_t period,
                                    const FamilyHistoryTarget& target, Score first,
                                    FamilyHistorySearchWork& work) {
  std::vector<int>& flags = work.flags;
  Innovations& in = job.innovations;
  const int draws = h - 1;
  work.best_draws.assign(static_cast<std::size_t>(std::max(draws, 0)), 0.0);
  bool kept = false;
  int best = 999;
  Score s = first;
  for (int t = 1;; ++t) {
    if (t > 1) {
      s = recorded_score(job, row, h, target, flags.data());
      if (s.exact) {
        if (!target.compare) impose_children(job, row, h, target);
        return FamilyHistoryOutcome::kMatched;
      }
    }
    if (best > s.value) {
      best = static_cast<int>(s.value);
      kept = true;
      for (int i = 1; i <= draws; ++i) work.best_draws[i - 1] = in.family_event_draws(row, i);
    }
    if (t == kLastTry) {
      if (kept && best < 998.5)
        for (int i = 1; i <= draws; ++i) in.family_event_draws(row, i) = work.best_draws[i - 1];
      initialise_demographics_for_person(job, row, period);
      return FamilyHistoryOutcome::kNotCaptured;
    }
    job.run.uniform_generator.with_stream([&](LecuyerStream& stream) {
      for (int i = 1; i <= draws; ++i) in.family_event_draws(row, i) = stream.next();
    });
    initialise_demographics_for_person(job, row, period);
  }
}

constexpr double kNoScore = 999;

// The tries 2 .. 24999 over the plan of the person's history; try 1 is
// scored already. Writes the draws kept to the row and leaves the generator
// where the tries in order would leave it.
FamilyHistoryOutcome planned_tries(Job& job, std::int32_t row, PreparedFamilyHistory& prepared,
                                   FamilyHistorySearchWork& work) {
  const HouseholdHistoryPlan& plan = prepared.plan;
  Innovations& in = job.innovations;
  const std::uint64_t draws = static_cast<std::uint64_t>(plan.draws());
  const LecuyerStream start = generator_stream(job.run.uniform_generator);
  // The stream at the first draw of try t (t >= 2).
  auto stream_at = [&](int t) {
    LecuyerStream s = start;
    s.discard(static_cast<std::uint64_t>(t - 2) * draws);
    return s;
  };
  work.scores.resize(kFamilyHistoryTries);
  work.scores[1] = prepared.first.value;
  std::atomic<int> first_exact{kFamilyHistoryTries};

  const TargetMasks masks(prepared.target);
  // Tries from .. to - 1, returning their lowest score; a chunk stops at a
  // try after the earliest exact match found, whose score no one reads.
  auto run_tries = [&](int from, int to) {
    LecuyerStream stream = stream_at(from);
    double low = kNoScore;
    for (int t = from; t < to; ++t) {
      if (t > first_exact.load(std::memory_order_relaxed)) break;
      const HouseholdEnd end = plan.replay([&] { return stream.next(); });
      const Score s = planned_score(masks, end);
      work.scores[t] = s.value;
      low = std::min(low, s.value);
      if (s.exact) {
        int known = first_exact.load(std::memory_order_relaxed);
        while (t < known && !first_exact.compare_exchange_weak(known, t)) {
        }
        break;
      }
    }
    return low;
  };
  const std::vector<int>& starts = parallel_chunk_starts();
  std::vector<double>& chunk_lows = work.chunk_lows;
  chunk_lows.assign(starts.size(), kNoScore);  // [0]: tries 1 .. kOrderedEnd - 1
  chunk_lows[0] = std::min(prepared.first.value, run_tries(2, kOrderedEnd));
  if (first_exact.load() == kFamilyHistoryTries)
    parallel_for(1, static_cast<std::int64_t>(starts.size()), Schedule::kDynamic,
                 [&](int, std::int64_t c) {
                   const auto i = static_cast<std::size_t>(c);
                   chunk_lows[i] = run_tries(starts[i - 1], starts[i]);
                 });

  // The try whose draws are kept, and the draws the tries in order use.
  const int exact_try = first_exact.load();
  const bool matched = exact_try < kFamilyHistoryTries;
  int chosen = kLastTry;
  if (matched) {
    chosen = exact_try;
  } else {
    const int kept = kept_family_history_try(work.scores, chunk_lows, starts);
    if (kept > 0) chosen = kept;
  }
  prepared.kept_try = chosen;
  if (chosen >= 2) {
    LecuyerStream s = stream_at(chosen);
    for (std::uint64_t i = 1; i <= draws; ++i) in.family_event_draws(row, i) = s.next();
  }
  LecuyerStream after = start;
  after.discard(static_cast<std::uint64_t>((matched ? exact_try : kLastTry) - 1) * draws);
  set_generator_stream(job.run.uniform_generator, after);
  return matched ? FamilyHistoryOutcome::kMatched : FamilyHistoryOutcome::kNotCaptured;
}

// The search with every history rebuilt in the records, for a person whose
// history is not planned.
FamilyHistoryOutcome search_in_records(Job& job, std::int32_t row, int h, std::int32_t period,
                                       const FamilyHistoryTarget& target,
                                       FamilyHistorySearchWork& work) {
  initialise_demographics_for_person(job, row, period);
  if (nothing_searched(job)) {
    // The cross-section's couples stay as the data give them: the units of
    // the reference year, their spouse links and the family events projected
    // from them all read the adults of the current index, and a first history
    // that gave a single of the data a partner would leave a couple without
    // one. The history before it, with every birth drawn, stays as drawn.
    job.innovations.adults_by_age(row, h) = target.adults;
    return FamilyHistoryOutcome::kFirstHistoryKept;
  }
  work.flags.resize(target.children.size());
  const Score first = recorded_score(job, row, h, target, work.flags.data());
  if (first.exact) {
    if (!target.compare) impose_children(job, row, h, target);
    return FamilyHistoryOutcome::kMatched;
  }
  return ordered_search(job, row, h, period, target, first, work);
}

}  // namespace

void prepare_family_history(Job& job, std::int32_t row, int h, std::int32_t period,
                            const FamilyHistoryTarget& target, PreparedFamilyHistory& prepared) {
  prepared.planned = false;
  prepared.target = target;
  if (nothing_searched(job) ||
      target.children.size() > static_cast<std::size_t>(HouseholdHistoryPlan::kMaxChildSlots))
    return;
  initialise_demographics_for_person(job, row, period);
  prepared.flags.resize(target.children.size());
  prepared.first = recorded_score(job, row, h, target, prepared.flags.data());
  prepared.kept_try = 1;
  if (!prepared.first.exact) {
    HouseholdHistoryPlan& plan = prepared.plan;
    try {
      if (!plan.build(job, row, period) || plan.draws() != h - 1) return;
    } catch (const FatalStop&) {
      return;
    }
  }
  prepared.planned = true;
}

FamilyHistoryOutcome search_prepared_family_history(Job& job, std::int32_t row,
                                                    PreparedFamilyHistory& prepared,
                                                    FamilyHistorySearchWork& work) {
  prepared.kept_try = 1;
  if (prepared.first.exact) return FamilyHistoryOutcome::kMatched;
  return planned_tries(job, row, prepared, work);
}

void finish_family_history(Job& job, std::int32_t row, int h, std::int32_t period,
                           const PreparedFamilyHistory& prepared, FamilyHistoryOutcome outcome) {
  if (prepared.kept_try >= 2) {
    Innovations& in = job.innovations;
    const HouseholdHistoryPlan& plan = prepared.plan;
    initialise_demographics_for_person(job, row, period);
    int i = 0;
    const HouseholdEnd planned = plan.replay([&] { return in.family_event_draws(row, ++i); });
    if (!(planned == recorded_household(job, row, h, plan.child_slots())))
      internal_error("the planned family history of row " + std::to_string(row) +
                     " differs from its rebuilt records");
  }
  if (outcome == FamilyHistoryOutcome::kMatched && !prepared.target.compare)
    impose_children(job, row, h, prepared.target);
}

FamilyHistoryOutcome search_family_history(Job& job, std::int32_t row, int h, std::int32_t period,
                                           const FamilyHistoryTarget& target,
                                           FamilyHistorySearchWork& work) {
  PreparedFamilyHistory& prepared = work.prepared;
  prepared.planned = false;
  if (work.replay_plans) prepare_family_history(job, row, h, period, target, prepared);
  if (!prepared.planned) return search_in_records(job, row, h, period, target, work);
  const FamilyHistoryOutcome outcome = search_prepared_family_history(job, row, prepared, work);
  finish_family_history(job, row, h, period, prepared, outcome);
  return outcome;
}

FamilyHistoryScore score_household_by_slots(const FamilyHistoryTarget& target,
                                            const HouseholdEnd& household) {
  std::vector<int> flags(target.children.size());
  return history_score(
      target, household.adults,
      [&](int j) { return j <= 64 ? static_cast<int>((household.children >> (j - 1)) & 1) : 0; },
      flags.data());
}

FamilyHistoryScore score_household_by_masks(const FamilyHistoryTarget& target,
                                            const HouseholdEnd& household) {
  if (target.children.size() > static_cast<std::size_t>(HouseholdHistoryPlan::kMaxChildSlots))
    internal_error("a household of more than 63 child slots is scored by its slots");
  return planned_score(TargetMasks(target), household);
}

int kept_family_history_try(const std::vector<double>& scores,
                            const std::vector<double>& chunk_lows,
                            const std::vector<int>& starts) {
  const double low = *std::min_element(chunk_lows.begin(), chunk_lows.end());
  if (!(low < kNoScore)) return 0;
  const double bound = std::floor(low) + 1;
  for (std::size_t c = 0; c < chunk_lows.size(); ++c) {
    if (!(chunk_lows[c] < bound)) continue;
    const int from = c == 0 ? 1 : starts[c - 1], to = c == 0 ? starts[0] : starts[c];
    for (int t = from; t < to; ++t)
      if (scores[static_cast<std::size_t>(t)] < bound) return t;
  }
  internal_error("no try of the family-history search holds its lowest score");
}
