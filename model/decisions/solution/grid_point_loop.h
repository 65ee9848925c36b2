#pragma once
// The grid points of discrete cells, evaluated in parallel: the lines of
// all the cells (a line is all points of a cell along its first continuous
// dimension) form one loop and are handed out one at a time to the threads; a thread walks its line in order, so every
// option combination starts its risky share and ISA contribution from its
// optimum at the previous point. For each point the loop enumerates the
// employment, training, unemployment and take-up options, optimises the
// continuous choices of each under up to three contribution regimes and
// writes the best combination (and, where involuntary unemployment is
// modelled, the best ones with an adult not employed) into the point's rows.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/job.h"
#include "decisions/budget/decision_context.h"
#include "decisions/solution/continuous_choice.h"
#include "decisions/solution/employment_options.h"
#include "decisions/solution/grid_point_decoder.h"
#include "decisions/solution/grid_solution.h"

// One thread's scratch for the loop, allocated once per thread, on a cache
// line of its own.
struct alignas(64) GridPointScratch {
  ChoiceScratch choice;
  // option_start_values: per option combination of a point, its contribution
  // rate (A), ISA contribution (B) and risky share (C).
  std::vector<double> A, B, C;
  std::vector<double> state;  // the point's state vector
  void size_for(std::size_t combinations) {
    if (A.size() < combinations) A.resize(combinations), B.resize(combinations), C.resize(combinations);
    if (state.size() < kMaxContinuousDimensions) state.resize(kMaxContinuousDimensions);
  }
};

// The shared, read-only inputs of a cell's loop.
struct CellLoop {
  const Job& job;
  const DecisionContext& ctx;
  const GridPointDecoder& decoder;
  const ChoiceCell& choice;
  const EmploymentCell& employment;
  DecoderCell decoder_cell;
  int E = 1;                      // employment combinations per point
  double full_time_hours = 0.0;   // b
  int Zc = 1, Wc = 1, Yc = 1;     // unemployment passes of the adults, take-up passes
  int training_options = 0;       // T: training options 0..T when training may be chosen
  bool training_in_cell = false;  // training is a discrete dimension of the age
  int take_up_state_flag = 0;     // the cell's take-up state moves into the next age
  int layers = 0;                 // employment layers: 0, 2 or 4
  std::int64_t row_offset = 0;    // the cell's first point, before its first row
  std::int64_t m = 0;             // rows between two employment layers
};

// The loop's work arrays, sized once per age and reused for every batch of
// cells: one scratch per thread and the first line of each cell. A thread
// makes its own scratch at its first line, so that the scratch's buffers,
// written at every trial, come from that thread's heap and share no cache
// line with another thread's.
struct AgeLoopWork {
  explicit AgeLoopWork(std::size_t threads) : scratch(threads) {}
  std::vector<std::unique_ptr<GridPointScratch>> scratch;  // null until the thread's first line
  std::vector<const CellLoop*> cell_order;  // the cells in the order their lines are handed out
  std::vector<std::int64_t> first_line;     // of each cell in that order
  std::size_t combinations = 1;  // the most option combinations of a point in the batch
  bool poison_stored_points = false;  // tests: see SolutionServices

  GridPointScratch& of_thread(int thread);
};

// The number of option combinations a point of the cell can evaluate.
std::size_t combinations_per_point(const CellLoop& loop);

// Evaluates every point of the cells into `results`, each point into its
// own rows, so the results are the same at any thread count and in any
// order of the lines. Lines are handed out cell by cell, the cells of the
// longest lines (points x option combinations) first; a loop of less work (points x combinations, over
// all the cells) than `min_parallel_work` runs on the calling thread.
void evaluate_cells_points(const std::vector<const CellLoop*>& cells, AgeLoopWork& work,
                           GridResultMatrix& results, std::int64_t min_parallel_work);
