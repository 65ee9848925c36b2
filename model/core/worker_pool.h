#pragma once
// The threads of the model's parallel loops: a pool of workers kept for the
// whole run, which the calling thread joins for each loop.
//
// A loop ends when its last item is done, not when every thread of the team
// has come by. On a shared machine the host now and then stops a thread for a
// few milliseconds; with a barrier at the end of each loop every such stop
// holds up the whole team, and a stage made of many short loops (a year of the
// simulation, the cross-sectional initialisation) then slows ten times over
// when given every core. Here a worker that has not woken yet simply misses
// the loop: the threads that are running take its items.
//
// Items are handed out in chunks from one shared counter, so which thread runs
// an item depends on timing; the loop bodies write only their items' own cells
// and per-thread scratch, so results never do.

#include <cstdint>

// A chunk of a loop: items [first, end) on thread `thread_id` (0 is the
// calling thread; workers are 1 and up, below the loop's thread count).
using WorkerPoolChunk = void (*)(void* context, int thread_id, std::int64_t first,
                                 std::int64_t end);

// Runs items [begin, end) in chunks of `chunk` items on up to `threads`
// threads, the caller among them, and returns when every item is done. Run
// from inside a loop of the pool, or while another thread has the pool, the
// items run in order on the calling thread. The chunk function must not throw.
void run_on_worker_pool(std::int64_t begin, std::int64_t end, std::int64_t chunk, int threads,
                        WorkerPoolChunk run_chunk, void* context);

// The thread number of the calling thread in the loop it is running (0
// outside any loop), and the thread count that loop was asked for (0
// outside): its team may be smaller, when it has fewer chunks.
int worker_pool_thread_number();
int worker_pool_loop_threads();
