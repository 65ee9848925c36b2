#pragma once
// Event routines of a unit that write the rows of other units (a joining
// adult, heirs, a grown child's new row) cannot run inside the parallel loop
// over units: another thread may be working on those rows, and the result
// would depend on which thread came first. Such calls are recorded during the
// loop, each thread in its own list (allocated once, grown only when a call is
// deferred), and run after the loop on the calling thread in increasing row
// order, a unit's own calls in the order it recorded them. The result is
// that of a serial pass in row order, whatever the number of threads.
//
// Call is a small record with an `int row` member.

#include <algorithm>
#include <cstddef>
#include <vector>

template <typename Call>
class DeferredUnitCalls {
 public:
  explicit DeferredUnitCalls(int thread_count)
      : per_thread_(static_cast<std::size_t>(std::max(thread_count, 1))) {}

  // Safe inside parallel_for: thread `thread_id` writes only its own list.
  void defer(int thread_id, const Call& call) {
    per_thread_[static_cast<std::size_t>(thread_id)].push_back(call);
  }

  bool empty() const {
    for (const auto& list : per_thread_)
      if (!list.empty()) return false;
    return true;
  }

  // Runs fn(call) for every deferred call in increasing row order and forgets
  // them. A unit is handled by one thread, so its calls sit in one list in the
  // order made; the stable sort keeps that order.
  template <typename Fn>
  void run_in_row_order(Fn&& fn) {
    merged_.clear();
    for (auto& list : per_thread_) {
      merged_.insert(merged_.end(), list.begin(), list.end());
      list.clear();
    }
    std::stable_sort(merged_.begin(), merged_.end(),
                     [](const Call& a, const Call& b) { return a.row < b.row; });
    for (const Call& call : merged_) fn(call);
    merged_.clear();
  }

 private:
  std::vector<std::vector<Call>> per_thread_;
  std::vector<Call> merged_;
};
