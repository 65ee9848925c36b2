#pragma once
// Pages of large blocks given back to the kernel ahead of their free. Freeing
// a block of hundreds of megabytes unmaps it in one call that holds the
// process's address-space lock throughout and interrupts every core the
// process runs on, so threads that map memory meanwhile stall for its whole
// length. Given back a few megabytes per request, on several threads, the
// same work is shorter and lets other threads in between; the free that
// follows then finds no pages left to unmap.

#include <span>

#include "core/page_range.h"

// Threads that give back the pages of a large release, the calling one among them.
inline constexpr int kPageReleaseThreads = 4;

// Gives back every whole page of the ranges (the partial pages at their ends
// may hold other data and are left alone), on `threads` threads of its own,
// the calling one among them; no parallel region is opened. The memory stays
// mapped and reads 0 afterwards. A refusal leaves the pages to go with the free.
void give_back_pages(std::span<const PageRange> ranges, int threads = kPageReleaseThreads);
