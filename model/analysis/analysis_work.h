#pragma once
// The analyses of a job as work for one parallel region. Each analysis hands
// over its computation as phases of independent items, each phase opened once
// the one before it is done, and its output as one serial write. All the
// analyses of a list run side by side: a free thread takes the next item of
// the first analysis (in list order) that has one, and an analysis's write
// runs as soon as it is computed and every analysis before it is written, so
// the outputs go out in list order while later analyses are still computed.
//
// An item runs wholly on one thread and must open no parallel region of its
// own: the thread number it gets indexes per-thread scratch. The serial steps
// (a phase's `then`, the count of the next phase, the write) run on one
// thread at a time for their analysis, with nothing else of it running.
//
// A failure (a fatal stop) ends its analysis: the items of its phase not yet
// started are dropped (those before it in index order all have been, and of
// their failures the first in index order is kept). The analyses before it
// are still written, none after it is, and it is rethrown on the calling
// thread, as if the analyses had run one after another.

#include <cstdint>
#include <functional>
#include <vector>

struct AnalysisPhase {
  std::function<std::int64_t()> items;  // asked when the phase opens
  std::function<void(int thread_id, std::int64_t item)> run;
  std::function<void()> then;  // optional: after the last item, before the next phase
};

struct AnalysisWork {
  std::vector<AnalysisPhase> phases;
  std::function<void()> write;  // optional: the output, once every phase is done

  // A phase of `count` items, counted when it opens.
  AnalysisWork& phase(std::function<std::int64_t()> count,
                      std::function<void(int, std::int64_t)> run,
                      std::function<void()> then = {}) {
    phases.push_back({std::move(count), std::move(run), std::move(then)});
    return *this;
  }
  // A serial step alone.
  AnalysisWork& step(std::function<void()> then) {
    phases.push_back({[] { return std::int64_t{0}; }, {}, std::move(then)});
    return *this;
  }
};

// The per-thread scratch a work makes: every thread number an item gets is
// below it, whether the work opens before the region or inside it.
int analysis_thread_slots();

// Runs the list; returns once every analysis is written.
void run_analysis_work(std::vector<AnalysisWork>& work);
// One analysis alone (its phases in turn, then its write).
void run_analysis_work(AnalysisWork work);
