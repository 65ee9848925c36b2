#pragma once
// A parallel loop over the rows first..last of a store where each row's work
// writes only cells no other row's work reads or writes. The rows are taken in
// runs of consecutive rows, each run in row order, and a failure is reported
// as a serial loop would report it: the fatal stop of the first failing row.
// The body gets the thread number (for per-thread scratch) and the row.

#include <algorithm>
#include <cstdint>

#include "core/ordered_parallel_for.h"

inline constexpr std::int64_t kParallelRowRun = 256;

template <typename Body>
void parallel_for_rows(std::int64_t first, std::int64_t last, Body&& body) {
  if (last < first) return;
  const std::int64_t runs = (last - first) / kParallelRowRun + 1;
  parallel_for_first_failure_in_order(0, runs, [&](int thread_id, std::int64_t run) {
    const std::int64_t begin = first + run * kParallelRowRun;
    const std::int64_t end = std::min(last, begin + kParallelRowRun - 1);
    for (std::int64_t row = begin; row <= end; ++row) body(thread_id, row);
  });
}
