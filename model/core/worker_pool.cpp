#include "core/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// How long an idle worker looks for the next loop before it sleeps, in pause
// steps. By default about as long as an OpenMP runtime's threads look (a few
// milliseconds): the cross-sectional initialisation and each simulated year
// run thousands of short loops with serial code between them, and a worker
// that has gone to sleep costs a wake-up per loop, which on a virtual machine
// whose host must first schedule the sleeping core again doubled those
// stages at 8 threads. A worker beyond the machine's cores would hold a core
// another thread needs, so it looks only briefly. OMP_WAIT_POLICY is
// honoured as the threads of an OpenMP runtime honour it: "passive" sleeps at
// once, "active" keeps looking.
int idle_spins(int thread_count) {
  const char* policy = std::getenv("OMP_WAIT_POLICY");
  if (policy && strcasecmp(policy, "passive") == 0) return 0;
  if (policy && strcasecmp(policy, "active") == 0) return 1 << 22;
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores != 0 && static_cast<unsigned>(thread_count) > cores) return 2000;
  return 300000;
}

thread_local int tl_thread_number = 0;
thread_local int tl_loop_threads = 0;

class WorkerPool {
 public:
  // Never destroyed: the program may end from inside a loop (the tax
  // library stops the program itself), and its workers then still wait on it.
  static WorkerPool& instance() {
    static WorkerPool* pool = new WorkerPool;
    return *pool;
  }

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False when another thread has the pool: the caller then runs alone.
  bool run(std::int64_t begin, std::int64_t end, std::int64_t chunk, int threads,
           int asked_threads, WorkerPoolChunk run_chunk, void* context) {
    std::unique_lock<std::mutex> owner(run_lock_, std::try_to_lock);
    if (!owner.owns_lock()) return false;
    start_workers(threads - 1);
    end_ = end;
    asked_threads_ = asked_threads;
    chunk_ = chunk;
    threads_ = threads;
    run_chunk_ = run_chunk;
    context_ = context;
    next_.store(begin, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    sequence_.fetch_add(1);  // odd: a loop is open
    sequence_.notify_all();

    take_chunks(0);
    const std::int64_t count = end - begin;
    wait_until([&] { return done_.load(std::memory_order_acquire) == count; });
    sequence_.fetch_add(1);  // even: closed to newcomers
    // A worker that came in before the close may still be reading the loop's
    // fields (it finds no items left); they are rewritten only after it leaves.
    wait_until([&] { return active_.load() == 0; });
    return true;
  }

 private:
  WorkerPool() = default;

  void start_workers(int count) {
    while (static_cast<int>(workers_.size()) < count) {
      const int number = static_cast<int>(workers_.size()) + 1;
      workers_.emplace_back([this, number] { work(number); });
    }
  }

  void take_chunks(int number) {
    const int saved_number = tl_thread_number, saved_threads = tl_loop_threads;
    tl_thread_number = number;
    tl_loop_threads = asked_threads_;
    for (;;) {
      const std::int64_t first = next_.fetch_add(chunk_, std::memory_order_relaxed);
      if (first >= end_) break;
      const std::int64_t last = std::min(first + chunk_, end_);
      run_chunk_(context_, number, first, last);
      done_.fetch_add(last - first, std::memory_order_release);
    }
    tl_thread_number = saved_number;
    tl_loop_threads = saved_threads;
  }

  template <typename Ready>
  static void wait_until(Ready ready) {
    for (int spin = 0; !ready(); ++spin) {
      if (spin < 4000)
        cpu_relax();
      else
        sched_yield();
    }
  }

  void work(int number) {
    const int spins = idle_spins(number + 1);  // this worker is thread number + 1 of a team
    std::uint32_t seen = 0;
    for (;;) {
      std::uint32_t now = sequence_.load();
      for (int spin = 0; now == seen && spin < spins; ++spin) {
        cpu_relax();
        now = sequence_.load(std::memory_order_relaxed);
      }
      if (now == seen) {
        sequence_.wait(seen);
        now = sequence_.load();
      }
      seen = now;
      if ((now & 1u) == 0) continue;
      // Counted in before the loop's fields are read; if the loop closed
      // meanwhile (or a later one opened), they are not read at all.
      active_.fetch_add(1);
      if (sequence_.load() == now && number < threads_) take_chunks(number);
      active_.fetch_sub(1);
    }
  }

  std::mutex run_lock_;
  std::vector<std::thread> workers_;
  // Each counter on a cache line of its own: every thread writes them.
  alignas(64) std::atomic<std::uint32_t> sequence_{0};
  alignas(64) std::atomic<std::int64_t> next_{0};
  alignas(64) std::atomic<std::int64_t> done_{0};
  alignas(64) std::atomic<int> active_{0};
  // The open loop; written only while no worker is in.
  alignas(64) std::int64_t end_ = 0;
  std::int64_t chunk_ = 1;
  int threads_ = 1, asked_threads_ = 1;
  WorkerPoolChunk run_chunk_ = nullptr;
  void* context_ = nullptr;
};

void run_alone(std::int64_t begin, std::int64_t end, std::int64_t chunk,
               WorkerPoolChunk run_chunk, void* context) {
  for (std::int64_t first = begin; first < end; first += chunk)
    run_chunk(context, tl_thread_number, first, std::min(first + chunk, end));
}

}  // namespace

void run_on_worker_pool(std::int64_t begin, std::int64_t end, std::int64_t chunk, int threads,
                        WorkerPoolChunk run_chunk, void* context) {
  if (end <= begin) return;
  chunk = std::max<std::int64_t>(1, chunk);
  const std::int64_t chunks = (end - begin + chunk - 1) / chunk;
  const int asked_threads = std::max(threads, 1);
  const int team = static_cast<int>(std::min<std::int64_t>(asked_threads, chunks));
  // A loop inside a loop, or beside another thread's, keeps to its own thread.
  if (team == 1 || tl_loop_threads > 0 ||
      !WorkerPool::instance().run(begin, end, chunk, team, asked_threads, run_chunk, context)) {
    const int saved_threads = tl_loop_threads;
    if (tl_loop_threads == 0) tl_loop_threads = asked_threads;
    run_alone(begin, end, chunk, run_chunk, context);
    tl_loop_threads = saved_threads;
  }
}

int worker_pool_thread_number() { return tl_thread_number; }
int worker_pool_loop_threads() { return tl_loop_threads; }
