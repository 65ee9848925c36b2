#pragma once
// A set of large arrays shaped at once. A fresh array's first fill (the
// kernel mapping its pages, then the writes of its starting values) is one
// serial pass over its memory; a set of such arrays, shaped one after
// another, spends most of its time on one core. Here the resizes are queued;
// run() takes every new block from the heap in turn (a new mapping would
// otherwise wait for the other threads' page faults), then maps the pages of
// all the new blocks among the threads, so that the largest array is not one
// thread's work, and shapes the arrays. A new block reads 0 as it comes
// (core/zeroed_allocator.h), so its numbers are not written again. Every
// array ends exactly as its own resize leaves it, at any thread count.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/page_prefault.h"
#include "core/page_range.h"
#include "core/parallel_for.h"

class ParallelResizes {
 public:
  // Queues `array.resize(extents...)`.
  template <typename Array, typename... Extents>
  void resize(Array& array, Extents... extents) {
    queue(array, extents...);
  }

  // Queues `array.allocate(extents...)` of an array that records its
  // allocation: it is marked allocated at once, with no elements, so that
  // the choices of the requests after it see it, and gets its shape in run().
  template <typename Array, typename... Extents>
  void allocate(Array& array, Extents... extents) {
    array.allocate(((void)extents, 0)...);
    queue(array, extents...);
  }

  // Runs every queued request and empties the queue. A request that throws
  // (std::bad_alloc, std::length_error) stops the threads taking more work
  // and its exception is rethrown here.
  void run() {
    std::vector<Request> requests = std::exchange(requests_, {});
    std::vector<PageRange> pages;
    for (Request& request : requests) {
      if (!request.reserve) continue;
      const PageRange block = request.reserve();
      if (block.bytes >= kPrefaultBytes) pages.push_back(block);
    }
    prefault_ranges_in_parallel(pages);
    // Largest first, ties in the order queued: the long requests start at
    // once and the short ones fill the threads' ends.
    std::stable_sort(requests.begin(), requests.end(),
                     [](const Request& a, const Request& b) { return a.bytes > b.bytes; });
    parallel_for(0, static_cast<std::int64_t>(requests.size()), Schedule::kDynamic,
                 [&](int, std::int64_t k) { requests[static_cast<std::size_t>(k)].run(); });
  }

 private:
  struct Request {
    double bytes;  // as a double: a product of extents too large for memory still orders
    // A new block, unfilled, on the calling thread; it gives the block's
    // bytes. None where the array's own block holds the elements.
    std::function<PageRange()> reserve;
    std::function<void()> run;  // the resize itself, into the block held
  };

  template <typename Array, typename... Extents>
  void queue(Array& array, Extents... extents) {
    using Storage = std::remove_reference_t<decltype(array.storage())>;
    double bytes = sizeof(*array.data());
    std::int64_t count = 1;
    ((bytes *= std::max(static_cast<double>(extents), 0.0)), ...);
    ((count *= std::max<std::int64_t>(static_cast<std::int64_t>(extents), 0)), ...);
    const auto elements = static_cast<std::size_t>(count);
    Request request{bytes, {}, [&array, extents...] { array.resize(extents...); }};
    if (elements > array.storage().capacity()) {
      auto block = std::make_shared<Storage>();
      request.reserve = [block, elements] {
        block->reserve(elements);
        return PageRange{block->data(), elements * sizeof(*block->data())};
      };
      request.run = [&array, block, extents...] {
        array.take_fresh_block(std::move(*block), extents...);
      };
    }
    requests_.push_back(std::move(request));
  }

  std::vector<Request> requests_;
};
