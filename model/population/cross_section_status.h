#pragma once
// What the projection of the cross-section records while it runs, and the
// simulation driver's per-row work tables it writes. The driver owns these and
// reports the message; the steps that add rows set the store-full record.

#include <cstdint>
#include <string>

#include "core/arrays.h"

struct CrossSectionStatus {
  int store_full = 0;      // 1 once the last row of the store was used
  int last_full_year = 0;  // the last calendar year projected in full then
  std::string message;     // "evolving cross-section projected to " and that year
  int capture_flag = 0;    // 1: the capture message is to be printed again
  std::string capture_message;
};

struct CrossSectionWork {
  CrossSectionStatus status;
  // Row x year column: 1 in a row's first present year of the projection, 2
  // later; absent when the driver has not allocated it.
  Array2<std::int32_t>* forward_projection_flags = nullptr;
  // Row: a positive entry marks the row whose data move with a leaving member.
  Vec1<std::int32_t>* pending_transfer_marks = nullptr;
  // Row x year column, in a single sweep only: the family steps of every
  // period run before the passes there, so each leaving member's mark waits
  // in the column of the parent's period step that hands it over (the period
  // before the member's first), instead of overwriting the marks of earlier
  // members.
  Array2<std::int32_t>* transfer_marks_by_period = nullptr;
  // The family histories of the starting cross-section are searched over
  // plans of each history (false: every history is rebuilt in the records,
  // the same result more slowly).
  bool replay_history_plans = true;
  // Rows whose searches are prepared together (and matched persons whose
  // records are rebuilt together) when histories are planned.
  std::int32_t family_history_batch_rows = 256;
  // While the family events of one period create rows: the largest person
  // number in the store (0: not kept, each new adult scans the store).
  double largest_person_number = 0;
};

// Records that the store filled with the year before `period`'s year.
void record_store_full(CrossSectionStatus& status, int last_full_year);
