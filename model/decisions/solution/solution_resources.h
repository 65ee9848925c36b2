#pragma once
// The slicing of the ages into grid slices, and the projection of the
// memory, disk space and time a solution takes, computed from the points per
// age alone before anything is allocated.
//
// S = NINT(GridOptions element 6) slices of n = trunc(age_count / element 6)
// ages: slice j < S holds (j - 1) n + 1 .. j n, the oldest slice S the rest up
// to age_count. A slice takes R reals (point count 1 times the vectors over
// every point, plus the age-dependent vectors), G = R x 2^-27 gigabytes. The
// memory need is the largest slice plus the program's own B + 6 gigabytes
// (B = 5 with workbook input and output, else 2, and the saved population
// the job holds from its load), the disk need the sum over
// the slices, the time 80 x D x 24 / 18.93 x 2268 / 804 minutes per core.

#include <string>
#include <vector>

#include "decisions/solution/solution_layout.h"
#include "decisions/solution/solution_services.h"

struct SliceSplit {
  int slice_count = 0;     // S
  int ages_per_slice = 0;  // n
  // The age indices of slice j.
  int first_age(int slice) const { return (slice - 1) * ages_per_slice + 1; }
  int last_age(int slice, int age_count) const {
    return slice == slice_count ? age_count : slice * ages_per_slice;
  }
};
SliceSplit slice_split(const Job& job);

// The reals of a slice's vectors with these point counts.
std::int64_t slice_solution_reals(const SolutionLayout& layout, const SlicePointCounts& counts);

// The memory of the saved population that the job read at its load and
// holds through the solve (none when it holds none), in gigabytes: a part
// of the program's own memory in the projection below.
double kept_population_gigabytes(const Job& job);

struct ResourceProjection {
  double memory_gb = 0.0;         // N
  double disk_gb = 0.0;           // D
  double minutes_per_core = 0.0;  // T
};
ResourceProjection project_solution_resources(const Job& job, const SliceSplit& split);

// The four report lines of a projections-only job.
std::vector<std::string> projection_report_lines(const ResourceProjection& projection);

// Pass states of the resource check.
inline constexpr int kResourceCheckDone = 0;
inline constexpr int kResourceCheckFirst = 1;
inline constexpr int kResourceCheckRaised = 2;

// One pass of the resource check for the given slicing. With memory short
// and fewer slices than ages it raises GridOptions element 6 to age_count and
// returns kResourceCheckRaised (the caller recomputes the slicing and calls
// again); when the memory fits after a raise it logs warning 195. With
// ModelOptions element 41 above 0.5 it prints the projection report instead
// and ends the program.
void check_solution_resources(Job& job, const SolutionServices& services, int& ages_per_slice,
                              int& slice_count, int& pass_state);

// The number of grid slices (GridOptions element 6) must give at least one
// slice and at most one slice per age: stops the job otherwise.
void check_grid_slice_count(const Job& job);
