#pragma once
// The work on rows 1..n done in steps, each step over every row, so that the
// steps that touch only their own row run in parallel and those that share
// state (a generator's stream, a cache filled on demand) run in row order,
// and yet the run fails as the rows taken in turn, each through every step
// before the next, would fail: with the fatal stop of the first row that
// fails, at the first step at which it fails. A row that fails ends the rows
// in play: no later step runs on it or on any row after it (the rows after
// it may still finish the step it failed at, to no effect), and the steps
// after it cannot change which failure is reported except by failing at an
// earlier row.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <vector>

#include "core/parallel_for.h"
#include "core/parallel_rows.h"

class RowStepsInTurn {
 public:
  explicit RowStepsInTurn(std::int64_t rows) : end_(std::max<std::int64_t>(rows, 0) + 1) {}

  // The rows in play are 1..last_row().
  std::int64_t last_row() const { return end_ - 1; }

  // `step(thread_id, row)` on every row in play, in parallel: runs of
  // consecutive rows, each run in row order.
  template <typename Step>
  void parallel(Step&& step) {
    const std::int64_t last = last_row();
    if (last < 1) return;
    const std::int64_t runs = (last - 1) / kParallelRowRun + 1;
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(runs));
    std::atomic<std::int64_t> first_failed{end_};
    parallel_for(0, runs, Schedule::kDynamic, [&](int thread_id, std::int64_t run) {
      const std::int64_t begin = 1 + run * kParallelRowRun;
      const std::int64_t end = std::min(end_, begin + kParallelRowRun);
      for (std::int64_t row = begin; row < end; ++row) {
        if (row > first_failed.load(std::memory_order_relaxed)) return;
        try {
          step(thread_id, row);
        } catch (...) {
          failures[static_cast<std::size_t>(run)] = std::current_exception();
          std::int64_t seen = first_failed.load(std::memory_order_relaxed);
          while (row < seen && !first_failed.compare_exchange_weak(seen, row)) {
          }
          return;
        }
      }
    });
    const std::int64_t failed = first_failed.load();
    if (failed < end_) end(failed, failures[static_cast<std::size_t>((failed - 1) / kParallelRowRun)]);
  }

  // `step(row)` on every row in play, in row order.
  template <typename Step>
  void in_order(Step&& step) {
    for (std::int64_t row = 1; row < end_; ++row) {
      try {
        step(row);
      } catch (...) {
        end(row, std::current_exception());
        return;
      }
    }
  }

  // Row `row` fails with what `fail()` throws, before any step (a record
  // that could not be read).
  template <typename Fail>
  void fails_at(std::int64_t row, Fail&& fail) {
    if (row < 1 || row >= end_) return;
    try {
      fail();
    } catch (...) {
      end(row, std::current_exception());
    }
  }

  // Rethrows the failure of the first failing row, if any.
  void finish() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void end(std::int64_t row, std::exception_ptr failure) {
    end_ = row;
    failure_ = std::move(failure);
  }

  std::int64_t end_;  // one past the last row in play
  std::exception_ptr failure_;
};
