#pragma once
// Every parallel loop of the model goes through parallel_for. The body gets the
// thread number (0-based, for per-thread scratch) and the loop index. With one
// thread the loop runs serially in index order, so a serial run checks a
// parallel one. An exception thrown by a body (a fatal stop) never escapes the
// parallel region: the first one is kept, the other threads stop taking work,
// and it is rethrown on the calling thread.
//
// The loops run on the model's worker pool (core/worker_pool.h), which ends a
// loop with its last item rather than with a barrier of every thread. The
// thread count is OpenMP's: OMP_NUM_THREADS, or omp_set_num_threads on the
// calling thread.

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>

#include "core/worker_pool.h"

enum class Schedule { kStatic, kDynamic };

// The threads a loop started here would have; inside a loop, the count that
// loop was asked for (as OpenMP gives inside a region).
inline int max_threads() {
  const int in_loop = worker_pool_loop_threads();
  return in_loop > 0 ? in_loop : omp_get_max_threads();
}

// Whether the calling thread is running the body of a parallel loop (a loop
// started there runs on that thread alone).
inline bool in_parallel_loop() { return worker_pool_loop_threads() > 0; }

// The thread number a loop's body is given, for code deeper in the body that
// finds its thread's scratch itself (0 outside any loop).
inline int loop_thread_number() { return worker_pool_thread_number(); }

// Items per chunk: one at a time for a dynamic loop (items of uneven work);
// for a static one (items of even work, often many and short) a few chunks a
// thread, so that a thread stopped for a moment leaves its share to others.
inline std::int64_t parallel_for_chunk(std::int64_t items, int threads, Schedule schedule) {
  if (schedule == Schedule::kDynamic) return 1;
  const std::int64_t pieces = std::int64_t{4} * std::max(threads, 1);
  return std::max<std::int64_t>(1, (items + pieces - 1) / pieces);
}

template <typename Body>
void parallel_for(std::int64_t begin, std::int64_t end, Schedule schedule, Body&& body) {
  if (end <= begin) return;
  struct Loop {
    Body& body;
    std::exception_ptr first_error;
    std::mutex error_lock;
    std::atomic<bool> failed{false};
  } loop{body, nullptr, {}, {}};
  const WorkerPoolChunk run_chunk = [](void* context, int thread_id, std::int64_t first,
                                       std::int64_t last) {
    Loop& l = *static_cast<Loop*>(context);
    for (std::int64_t i = first; i < last; ++i) {
      if (l.failed.load(std::memory_order_relaxed)) return;
      try {
        l.body(thread_id, i);
      } catch (...) {
        std::lock_guard<std::mutex> guard(l.error_lock);
        if (!l.first_error) l.first_error = std::current_exception();
        l.failed.store(true, std::memory_order_relaxed);
      }
    }
  };
  const int threads = max_threads();
  run_on_worker_pool(begin, end, parallel_for_chunk(end - begin, threads, schedule), threads,
                     run_chunk, &loop);
  if (loop.first_error) std::rethrow_exception(loop.first_error);
}
