#pragma once
// One benefit unit in one year of the reference-data projection: the wage
// offers and earnings of its adults, pension lump sums in the year the pension
// is first received, the state pension, the taxes and benefits of the year
// through the taxes library, indirect taxes on its spending, and the copy of
// the results to the partner's row. Money is in model prices and weekly units
// while the projection runs.

#include <vector>

#include "core/arrays.h"
#include "core/job.h"
#include "events/step_records.h"
#include "simulation/projection/projection_routines.h"

// Storage sized once for the whole projection and reused for every unit.
struct ProjectionWork {
  explicit ProjectionWork(const Job& job);

  std::vector<double> tax_inputs;
  std::vector<double> tax_outputs;
  std::vector<double> children;           // nk_all of the unit, per child group
  std::vector<double> disabled_children;  // nkd_all
  std::vector<int> child_ages;
  StateBoundsRecord state_bounds;  // of the unit's age
  int user_tax_count = 0;  // NT: tax outputs beyond the first twenty that are stored
  // Couples of the projection whose partner row was not found; each keeps
  // its own results and the next couple is searched as usual.
  int partners_missing = 0;
};

// Recomputes the unit whose reference adult is `row` in year column `column`
// (the row's age above 0.5 and its psnno the unit's). `bound` is the last row
// the partner search looks at.
void project_unit_year(Job& job, ProjectionWork& work, const ProjectionRoutines& routines, int row,
                       int column, int bound);
