#pragma once
// The family-history searches of the starting cross-section run in generator
// order, one person after another, since each person's tries move the run's
// uniform stream. What the stream does not decide (the target, history 1
// rebuilt from the stored draws and its score, the plan of the history) is
// prepared for a run of rows at once, and the records of persons matched by a
// later try are rebuilt later, a batch at a time, in the parallel loop that
// prepares the next run of rows.
//
// A prepared person is taken once. The caller forgets a row whose target an
// earlier person rewrites, and finishes the pending persons before anything
// that reads or writes the records of other rows, or may stop the run, so the
// records, and the first stop met, are those of the persons in order.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "core/ordered_parallel_for.h"
#include "population/family_history_search.h"

class FamilyHistoryBatch {
 public:
  explicit FamilyHistoryBatch(std::int32_t rows_per_batch)
      : rows_(rows_per_batch),
        slots_{std::vector<Slot>(static_cast<std::size_t>(rows_per_batch)),
               std::vector<Slot>(static_cast<std::size_t>(rows_per_batch))} {}

  bool covers(std::int32_t row) const { return first_ > 0 && row >= first_ && row < first_ + rows_; }

  // The prepared search of `row` (a row the batch covers), taken; nullptr
  // when the row was taken before, forgotten, or not prepared.
  PreparedFamilyHistory* take(std::int32_t row) {
    Slot& slot = current()[index(row)];
    if (slot.state != State::kReady) return nullptr;
    slot.state = State::kTaken;
    return &slot.prepared;
  }

  // An earlier person rewrote the target of `row`: it is prepared again in
  // its turn.
  void forget(std::int32_t row) {
    if (covers(row)) current()[index(row)].state = State::kEmpty;
  }

  // `row`, matched, is finished with the next batch of finished persons.
  void finish_later(std::int32_t row, const PreparedFamilyHistory* prepared) {
    pending_.push_back({row, prepared});
  }

  // Finishes the pending persons in order: finish(row, prepared).
  template <typename Finish>
  void finish_pending(Finish&& finish) {
    run(0, std::forward<Finish>(finish), [](std::int32_t, PreparedFamilyHistory&) { return false; });
  }

  // Covers rows first .. first + rows_per_batch - 1 (to `last` at most):
  // prepare(row, prepared) prepares a row, returning false for a row that
  // is not searched; a row whose preparation stops the run is left to the
  // search in its turn. The pending persons are finished in the same loop.
  template <typename Finish, typename Prepare>
  void start(std::int32_t first, std::int32_t last, Finish&& finish, Prepare&& prepare) {
    const std::int32_t count = std::min(rows_, last - first + 1);
    run(count, std::forward<Finish>(finish), [&](std::int32_t r, PreparedFamilyHistory& prepared) {
      return prepare(first + r, prepared);
    });
    first_ = first;
  }

 private:
  enum class State { kEmpty, kReady, kTaken };
  struct Slot {
    PreparedFamilyHistory prepared;
    State state = State::kEmpty;
  };
  struct Pending {
    std::int32_t row;
    const PreparedFamilyHistory* prepared;
  };

  std::vector<Slot>& current() { return slots_[current_]; }
  std::size_t index(std::int32_t row) const { return static_cast<std::size_t>(row - first_); }

  // One loop: the pending persons (items in order, a stop reported as the
  // first in order), then `count` rows prepared into the other slots, which
  // become the current ones when count > 0.
  template <typename Finish, typename Prepare>
  void run(std::int32_t count, Finish&& finish, Prepare&& prepare) {
    const auto finishing = static_cast<std::int64_t>(pending_.size());
    if (finishing + count == 0) return;
    std::vector<Slot>& next = slots_[1 - current_];
    parallel_for_first_failure_in_order(0, finishing + count, [&](int, std::int64_t item) {
      if (item < finishing) {
        const Pending& p = pending_[static_cast<std::size_t>(item)];
        finish(p.row, *p.prepared);
        return;
      }
      Slot& slot = next[static_cast<std::size_t>(item - finishing)];
      slot.state = State::kEmpty;
      try {
        if (prepare(static_cast<std::int32_t>(item - finishing), slot.prepared))
          slot.state = State::kReady;
      } catch (const FatalStop&) {
      }
    });
    pending_.clear();
    if (count > 0) {
      for (std::size_t s = static_cast<std::size_t>(count); s < next.size(); ++s)
        next[s].state = State::kEmpty;
      current_ = 1 - current_;
    }
  }

  std::int32_t rows_;
  std::int32_t first_ = 0;  // first row covered (0: none)
  int current_ = 0;
  std::vector<Slot> slots_[2];
  std::vector<Pending> pending_;
};
