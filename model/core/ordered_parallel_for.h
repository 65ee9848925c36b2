#pragma once
// A parallel loop over independent items (the files of a set, say) whose
// failure is reported as a serial loop would report it: the fatal stop of the
// first failing item in index order. Items after one that has failed are not
// started; every item before it is run, so none that would fail first is
// missed. The body gets the thread number and the item's index, as in
// parallel_for.

#include <atomic>
#include <cstdint>
#include <exception>
#include <vector>

#include "core/parallel_for.h"

template <typename Body>
void parallel_for_first_failure_in_order(std::int64_t begin, std::int64_t end, Body&& body) {
  if (end <= begin) return;
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(end - begin));
  std::atomic<std::int64_t> first_failed{end};
  parallel_for(begin, end, Schedule::kDynamic, [&](int thread_id, std::int64_t item) {
    if (item > first_failed.load(std::memory_order_relaxed)) return;
    try {
      body(thread_id, item);
    } catch (...) {
      failures[static_cast<std::size_t>(item - begin)] = std::current_exception();
      std::int64_t seen = first_failed.load(std::memory_order_relaxed);
      while (item < seen && !first_failed.compare_exchange_weak(seen, item)) {
      }
    }
  });
  const std::int64_t failed = first_failed.load();
  if (failed < end) std::rethrow_exception(failures[static_cast<std::size_t>(failed - begin)]);
}
