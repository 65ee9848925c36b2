#include "decisions/solution/tm_grid_cal.h"

void TM_GRID_CAL(Job& job, const AgeSolverInputs& /*inputs*/, GridResultMatrix& /*results*/,
                 int period, std::int64_t /*first_cell*/, std::int64_t /*last_cell*/,
                 std::int64_t& first_row, std::int64_t& end_row) {
  const TaskPointRanges& ranges = job.state_grid.task_point_ranges;
  const int task = job.run.mpi_rank + 1;
  first_row = ranges.point_offset(task, period);
  end_row = first_row + ranges.point_count(task, period);
}
