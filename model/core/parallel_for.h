#pragma once
// Every parallel loop of the model goes through parallel_for. The body gets the
// thread number (0-based, for per-thread scratch) and the loop index. With one
// thread the loop runs serially in index order, so a serial run checks a
// parallel one. An exception thrown by a body (a fatal stop) never escapes the
// parallel region: the first one is kept, the other threads stop taking work,
// and it is rethrown on the calling thread.

#include <omp.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>

enum class Schedule { kStatic, kDynamic };

inline int max_threads() { return omp_get_max_threads(); }

template <typename Body>
void parallel_for(std::int64_t begin, std::int64_t end, Schedule schedule, Body&& body) {
  if (end <= begin) return;
  std::exception_ptr first_error;
  std::mutex error_lock;
  std::atomic<bool> failed{false};
  auto run_one = [&](int thread_id, std::int64_t i) {
    if (failed.load(std::memory_order_relaxed)) return;
    try {
      body(thread_id, i);
    } catch (...) {
      std::lock_guard<std::mutex> guard(error_lock);
      if (!first_error) first_error = std::current_exception();
      failed.store(true, std::memory_order_relaxed);
    }
  };
  if (schedule == Schedule::kDynamic) {
#pragma omp parallel for schedule(dynamic, 1)
    for (std::int64_t i = begin; i < end; ++i) run_one(omp_get_thread_num(), i);
  } else {
#pragma omp parallel for schedule(static)
    for (std::int64_t i = begin; i < end; ++i) run_one(omp_get_thread_num(), i);
  }
  if (first_error) std::rethrow_exception(first_error);
}
