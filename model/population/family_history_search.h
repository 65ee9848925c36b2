#pragma once
// The search for family-event draws whose history gives a person the
// household observed in the data. History 1 is rebuilt from the stored draws;
// every later one from the next draws of the run's uniform generator, as many
// as the history has years; the search ends at the first exact match, or after
// history 24999 with the draws of the best history scored (the earliest of
// equal scores) or, when none was scored, the last ones.
//
// A history that needs more than a few tries is searched in parallel: the
// person's history is planned once (HouseholdHistoryPlan) and the tries are
// cut into chunks, each thread moving its own copy of the generator's stream
// on to the first draw of its chunk. Every try uses the draws it would use in
// order, the first exact match is the earliest one found, the best history
// is picked in try order afterwards, and the generator is left where the
// tries in order would leave it, so the result is the same at any number of
// threads. A person whose history cannot be planned is searched in order,
// each history rebuilt in the records.

#include <cstdint>
#include <vector>

#include "core/job.h"
#include "events/household_history_plan.h"

// The household the data show for a person, and how a history is scored
// against it.
struct FamilyHistoryTarget {
  double adults = 1;             // observed adults
  std::vector<double> children;  // observed child slots (a child aged j - 1 at slot j)
  // Compare the children (else the observed children are imposed on every
  // history and only the adults count).
  bool compare = false;
  double penalty = 0;  // score of a child that no later slot explains
};

// The score of a history: 0 for an exact match.
struct FamilyHistoryScore {
  double value;
  bool exact;
};

enum class FamilyHistoryOutcome {
  kFirstHistoryKept,  // AnalysisOptions 48 = 2: nothing searched
  kMatched,           // an exact match (the observed children imposed unless compared)
  kNotCaptured,       // no exact match within the tries
};

// What the search of a person needs that the generator's stream does not
// decide: the target, history 1 rebuilt from the stored draws in the records
// and its score, and, unless it matches, the plan of the history. Preparing
// writes the person's row only, so threads may prepare different persons at
// once.
struct PreparedFamilyHistory {
  FamilyHistoryTarget target;
  HouseholdHistoryPlan plan;
  FamilyHistoryScore first{};
  std::vector<int> flags;  // by child slot
  int kept_try = 1;        // the try whose draws the search keeps (1: the records hold it)
  bool planned = false;    // false: searched with every history rebuilt in the records
};

// Work arrays of the search, sized once and kept across persons.
struct FamilyHistorySearchWork {
  PreparedFamilyHistory prepared;  // the person searched by search_family_history
  std::vector<double> scores;      // by try
  std::vector<double> chunk_lows;  // the lowest score of each chunk of tries
  std::vector<double> best_draws;  // the ordered search
  std::vector<int> flags;          // by child slot
  bool replay_plans = true;        // false: every history rebuilt in the records
};

// Prepares the search of `row` (current history index `h`, reference period
// `period`) for `target`. Not planned when nothing is searched, or when the
// history, not matched at once, cannot be planned or planning meets a stop.
// A stop of the rebuild is thrown.
void prepare_family_history(Job& job, std::int32_t row, int h, std::int32_t period,
                            const FamilyHistoryTarget& target, PreparedFamilyHistory& prepared);

// The search of a planned person: the draws kept are written to the row and
// the generator moved on, but the records are not rebuilt; finish_family_history
// rebuilds them (at once, or later with the records of other persons).
FamilyHistoryOutcome search_prepared_family_history(Job& job, std::int32_t row,
                                                    PreparedFamilyHistory& prepared,
                                                    FamilyHistorySearchWork& work);

// Rebuilds the records of a searched planned person from the draws kept
// unless they are those of history 1, and imposes the observed children on a
// match when children are not compared. Touches only the person's row.
void finish_family_history(Job& job, std::int32_t row, int h, std::int32_t period,
                           const PreparedFamilyHistory& prepared, FamilyHistoryOutcome outcome);

// Searches the draws of `row` (current history index `h`, reference period
// `period`); on return the records hold the history of the draws kept.
FamilyHistoryOutcome search_family_history(Job& job, std::int32_t row, int h, std::int32_t period,
                                           const FamilyHistoryTarget& target,
                                           FamilyHistorySearchWork& work);

inline constexpr int kFamilyHistoryTries = 25000;

// The score of a household against the target (0 for an exact match): by the
// slots in turn, as the records of a rebuilt history are scored, and on bit
// masks, as the replayed histories of the planned search are (at most 63
// slots). The two are the same number for every household and target.
FamilyHistoryScore score_household_by_slots(const FamilyHistoryTarget& target,
                                            const HouseholdEnd& household);
FamilyHistoryScore score_household_by_masks(const FamilyHistoryTarget& target,
                                            const HouseholdEnd& household);

// The try the search in order keeps when none matches. Scanning the tries in
// order it keeps each try scored below the whole part of the score kept
// before (999 at first), so it ends with the first try scored below the
// lowest score's whole part + 1 (no score is negative), or with none (0) when
// every score is 999 or more. scores[t] is the score of try t; chunk_lows[c]
// the lowest score of tries starts[c - 1] .. starts[c] - 1 (c = 0: tries 1 ..
// starts[0] - 1), so only the chunk holding the try is scanned.
int kept_family_history_try(const std::vector<double>& scores,
                            const std::vector<double>& chunk_lows,
                            const std::vector<int>& starts);
