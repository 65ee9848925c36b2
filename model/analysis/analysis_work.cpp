#include "analysis/analysis_work.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "core/parallel_for.h"

namespace {

// The state of the list, behind one lock: an item, a serial step or a write
// is taken under the lock and run outside it. Threads with nothing to take
// sleep until a serial step or a write ends.
class AnalysisScheduler {
 public:
  explicit AnalysisScheduler(std::vector<AnalysisWork>& work) : work_(work), state_(work.size()) {}

  void serve(int thread_id) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!finished()) {
      if (write_ready()) {
        write_next(lock);
      } else if (const std::optional<std::size_t> k = next_to_open()) {
        serial_steps(*k, std::nullopt, lock);
      } else if (const std::optional<std::size_t> k = next_with_items()) {
        run_item(*k, thread_id, lock);
      } else {
        wake_.wait(lock);
      }
    }
    wake_.notify_all();
  }

  void rethrow_first_failure() const {
    if (next_write_ < work_.size()) std::rethrow_exception(state_[next_write_].failure);
  }

 private:
  struct State {
    bool opened = false;    // its first phase has been looked for
    bool serial = false;    // a serial step of it is running
    bool computed = false;  // every phase done, or failed
    std::size_t phase = 0;
    std::int64_t count = 0, next = 0, unfinished = 0;
    std::exception_ptr failure;
    std::int64_t failed_item = 0;
  };

  bool finished() const { return stopped_ || next_write_ == work_.size(); }

  bool write_ready() const {
    return !writing_ && next_write_ < work_.size() && state_[next_write_].computed;
  }

  std::optional<std::size_t> next_to_open() const {
    for (std::size_t k = 0; k < state_.size(); ++k)
      if (!state_[k].opened) return k;
    return std::nullopt;
  }

  std::optional<std::size_t> next_with_items() const {
    for (std::size_t k = 0; k < state_.size(); ++k) {
      const State& s = state_[k];
      if (!s.computed && !s.serial && s.next < s.count) return k;
    }
    return std::nullopt;
  }

  void write_next(std::unique_lock<std::mutex>& lock) {
    State& s = state_[next_write_];
    if (s.failure) {
      stopped_ = true;
      return;
    }
    writing_ = true;
    const std::function<void()>& write = work_[next_write_].write;
    lock.unlock();
    std::exception_ptr failure;
    try {
      if (write) write();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    writing_ = false;
    if (failure) {
      s.failure = failure;
      stopped_ = true;
    } else {
      ++next_write_;
    }
    wake_.notify_all();
  }

  void run_item(std::size_t k, int thread_id, std::unique_lock<std::mutex>& lock) {
    State& s = state_[k];
    const std::size_t phase = s.phase;
    const std::int64_t item = s.next++;
    lock.unlock();
    std::exception_ptr failure;
    try {
      work_[k].phases[phase].run(thread_id, item);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure) {
      // The items not yet taken (all after this one) are dropped; of the
      // failures the one of the first item is kept.
      if (!s.failure || item < s.failed_item) {
        s.failure = failure;
        s.failed_item = item;
      }
      s.unfinished -= s.count - s.next;
      s.next = s.count;
    }
    if (--s.unfinished > 0) return;
    if (s.failure || stopped_) {
      s.computed = true;
      wake_.notify_all();
      return;
    }
    serial_steps(k, phase, lock);
  }

  // The `then` of phase `closing` (none when the analysis is being opened),
  // then the phases that follow up to the first with items: their counts,
  // and the `then` of each that has none.
  void serial_steps(std::size_t k, std::optional<std::size_t> closing,
                    std::unique_lock<std::mutex>& lock) {
    State& s = state_[k];
    s.opened = true;
    s.serial = true;
    lock.unlock();
    const std::vector<AnalysisPhase>& phases = work_[k].phases;
    std::size_t phase = closing ? *closing : 0;
    std::int64_t count = 0;
    std::exception_ptr failure;
    try {
      if (closing) {
        if (phases[phase].then) phases[phase].then();
        ++phase;
      }
      for (; phase < phases.size(); ++phase) {
        count = phases[phase].items ? phases[phase].items() : 0;
        if (count > 0) break;
        if (phases[phase].then) phases[phase].then();
      }
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    s.serial = false;
    s.failure = failure;
    s.phase = phase;
    s.count = s.unfinished = failure ? 0 : count;
    s.next = 0;
    s.computed = failure || phase >= phases.size();
    wake_.notify_all();
  }

  std::vector<AnalysisWork>& work_;
  std::vector<State> state_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::size_t next_write_ = 0;
  bool writing_ = false;
  bool stopped_ = false;  // a failure is next to be written: nothing more is done
};

}  // namespace

int analysis_thread_slots() { return max_threads(); }

void run_analysis_work(std::vector<AnalysisWork>& work) {
  if (work.empty()) return;
  AnalysisScheduler scheduler(work);
  parallel_for(0, max_threads(), Schedule::kStatic,
               [&](int thread_id, std::int64_t) { scheduler.serve(thread_id); });
  scheduler.rethrow_first_failure();
}

void run_analysis_work(AnalysisWork work) {
  std::vector<AnalysisWork> one;
  one.push_back(std::move(work));
  run_analysis_work(one);
}
