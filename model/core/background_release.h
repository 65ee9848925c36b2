#pragma once
// Objects destroyed on a thread of their own. Giving back the pages of a
// large block is kernel work on one core (about 0.1 s per gigabyte), which
// the work that follows need not wait for: the object is handed over, the
// caller goes on, and `wait` returns once everything handed over is gone.

#include <memory>
#include <span>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/page_release.h"

class BackgroundRelease {
 public:
  BackgroundRelease() = default;
  BackgroundRelease(const BackgroundRelease&) = delete;
  BackgroundRelease& operator=(const BackgroundRelease&) = delete;
  ~BackgroundRelease() { wait(); }

  // Takes `value` over (the caller's object is left moved from) and destroys
  // it on a thread of its own; where no thread can be started, at once.
  template <typename T>
  void hand_over(T&& value) {
    auto held = std::make_unique<std::decay_t<T>>(std::forward<T>(value));
    threads_.reserve(threads_.size() + 1);
    try {
      threads_.emplace_back([held = std::move(held)]() mutable { held.reset(); });
    } catch (const std::system_error&) {
      // The thread's copy of `held`, and so the object, went with the failure.
    }
  }

  // As above, and the thread first gives back the pages of the ranges
  // `ranges_of(held)` names in the object taken over (blocks it owns), on
  // several threads (page_release.h), so that its destruction unmaps no pages.
  template <typename T, typename RangesOf>
  void hand_over(T&& value, RangesOf ranges_of) {
    auto held = std::make_unique<std::decay_t<T>>(std::forward<T>(value));
    auto ranges = ranges_of(*held);
    threads_.reserve(threads_.size() + 1);
    try {
      threads_.emplace_back([held = std::move(held), ranges = std::move(ranges)]() mutable {
        give_back_pages(std::span<const PageRange>(ranges));
        held.reset();
      });
    } catch (const std::system_error&) {
      // As above: the object went with the failure.
    }
  }

  // Every object handed over is destroyed when this returns.
  void wait() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  std::vector<std::thread> threads_;
};
