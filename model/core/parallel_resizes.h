#pragma once
// A set of large arrays shaped at once, each array by one thread. A fresh
// array's first fill (the kernel mapping its pages, then the writes of its
// starting values) is one serial pass over its memory; a set of such arrays,
// shaped one after another, spends most of its time on one core. Here the
// resizes are queued; run() takes every block from the heap in turn (a new
// mapping would otherwise wait for the other threads' page faults), then the
// arrays are mapped and filled among the threads, the largest first. Every
// array ends exactly as its own resize leaves it, at any thread count.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/page_prefault.h"
#include "core/parallel_for.h"

class ParallelResizes {
 public:
  // Queues `array.resize(extents...)`.
  template <typename Array, typename... Extents>
  void resize(Array& array, Extents... extents) {
    queue(array, extents...);
    requests_.back().run = [&array, extents...] { array.resize(extents...); };
  }

  // Queues `array.allocate(extents...)` of an array that records its
  // allocation: it is marked allocated at once, with no elements, so that
  // the choices of the requests after it see it, and gets its shape in run().
  template <typename Array, typename... Extents>
  void allocate(Array& array, Extents... extents) {
    array.allocate(((void)extents, 0)...);
    queue(array, extents...);
    requests_.back().run = [&array, extents...] { array.allocate(extents...); };
  }

  // Runs every queued request and empties the queue. A request that throws
  // (std::bad_alloc, std::length_error) stops the threads taking more work
  // and its exception is rethrown here.
  void run() {
    std::vector<Request> requests = std::exchange(requests_, {});
    // Largest first, ties in the order queued: the long requests start at
    // once and the short ones fill the threads' ends.
    std::stable_sort(requests.begin(), requests.end(),
                     [](const Request& a, const Request& b) { return a.bytes > b.bytes; });
    for (Request& request : requests) request.reserve();
    parallel_for(0, static_cast<std::int64_t>(requests.size()), Schedule::kDynamic,
                 [&](int, std::int64_t k) {
                   Request& request = requests[static_cast<std::size_t>(k)];
                   request.prefault();
                   request.run();
                 });
  }

 private:
  struct Request {
    double bytes;  // as a double: a product of extents too large for memory still orders
    std::function<void()> reserve;   // the block, unfilled (on the calling thread)
    std::function<void()> prefault;  // its pages mapped (on the thread that fills it)
    std::function<void()> run;       // the resize itself, into the block held
  };

  template <typename Array, typename... Extents>
  void queue(Array& array, Extents... extents) {
    double bytes = sizeof(*array.data());
    std::int64_t count = 1;
    ((bytes *= std::max(static_cast<double>(extents), 0.0)), ...);
    ((count *= std::max<std::int64_t>(static_cast<std::int64_t>(extents), 0)), ...);
    auto& storage = array.storage();
    const auto elements = static_cast<std::size_t>(count);
    requests_.push_back({bytes, [&storage, elements] { storage.reserve(elements); },
                         [&storage, elements] {
                           if (elements * sizeof(storage[0]) >= kPrefaultBytes)
                             prefault_pages_in_parallel(storage.data(), elements * sizeof(storage[0]));
                         },
                         {}});
  }

  std::vector<Request> requests_;
};
