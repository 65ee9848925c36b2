#pragma once
// What every search routine of the optimiser is given besides its point and
// box: the objective, the console for its warning lines, and the variant of
// the routines. The life-cycle solution and the estimation each run an
// instance of the same routines; the estimation's differs in two ways,
// which SearchVariant switches.

#include "core/console.h"
#include "decisions/optimiser/objective.h"

struct SearchVariant {
  // The line minimisation values its start point first and never returns a
  // point worse than it (the life-cycle solution); otherwise it returns what
  // its own search reached (the estimation).
  bool line_search_keeps_start = true;
  // The segment finder visits the coordinates by decreasing |d_k| (the
  // life-cycle solution); otherwise by decreasing signed d_k (the estimation).
  bool segment_order_by_magnitude = true;
};

struct SearchContext {
  ObjectiveRef objective;
  Console& console;
  SearchVariant variant{};
};
