#pragma once
// Which of the eleven solution vectors a job's slices carry at each age, the
// result columns of an age, and the five point counts of a slice. The slice
// files, their readers (the slice solver, the population simulation, the
// base comparison) and the resource projection all take presence from here,
// so a file is always read with the layout it was written with.

#include <array>
#include <cstdint>

#include "core/job.h"
#include "decisions/solution/grid_solution.h"

struct SolutionLayout {
  int first_age = 0;  // NINT(ModelOptions element 6): the model age of age index 1
  // Switches of the optional vectors.
  bool employment = false;        // EmploymentOptions 1 > 0.5
  bool risky_choice = false;      // ModelOptions 33 > 0.5
  bool contributions = false;     // PensionOptions 11 > 0.5
  bool isa_saving = false;        // ModelOptions 47 > 0.5
  bool training = false;          // ModelOptions 64 > 0.5
  bool pension_receipt = false;   // PolicyParameters 44 > 0.5 and EmploymentOptions 12 < 0.5
  bool quasi_hyperbolic = false;  // ModelOptions 49 > 0.5
  // Age limits of the age-dependent vectors, in years.
  int last_employment_age = 0;  // NINT(ModelOptions 5): employment up to and including it
  int contribution_limit = 0;   // contributions below max(latest pension age, NINT((MO5 + 1) x PP59))
  int last_training_age = 0;    // NINT(EducationOptions 22)
  int earliest_pension_age = 0;  // pension receipt from this age
  int latest_pension_age = 0;    // and below this one

  int model_age(int age_index) const { return first_age + age_index - 1; }
  bool present(SolutionVector v, int model_age) const;
  bool present_at_index(SolutionVector v, int age_index) const {
    return present(v, model_age(age_index));
  }
};

SolutionLayout solution_layout(const Job& job);

// The result columns of an age: 1 value and 2 consumption always, then the
// present vectors 3 to 11 in vector order.
ResultColumns result_columns(const SolutionLayout& layout, int age_index);

// The position counter that places a vector's blocks: 1 for vectors 1, 2, 5,
// 7, 10 and 11 (present at every age when on), 2 for the employment pair, 3
// for contributions, 4 for training, 5 for pension receipt.
int point_count_index(SolutionVector v);

// Point count k is the sum of the points of the ages first..last at which the
// vectors of counter k are present (0 when their switch is off).
struct SlicePointCounts {
  std::array<std::int64_t, 5> counts{};
  std::int64_t& operator()(int k) { return counts[static_cast<std::size_t>(k - 1)]; }
  std::int64_t operator()(int k) const { return counts[static_cast<std::size_t>(k - 1)]; }
};
SlicePointCounts slice_point_counts(const SolutionLayout& layout, const Vec1<std::int64_t>& points_per_age,
                                    int first_age_index, int last_age_index);

// The length a vector has in a slice with these point counts (0: it does not exist).
std::int64_t vector_length(const SolutionLayout& layout, const SlicePointCounts& counts,
                           SolutionVector v);

// What a row past the last working age holds. The retired-row writer of the
// per-age solver fills every column present at the age: with the latest
// pension age above the last working age plus 1 the contribution and
// pension-receipt columns are present there too, and a result that does not
// exist is -999.
struct RetiredRowResults {
  double value = kMissingResult;
  double consumption = kMissingResult;
  double risky_choice = kMissingResult;
  double contribution = kMissingResult;
  double isa_saving = kMissingResult;
  double training = kMissingResult;
  double pension_receipt = kMissingResult;
  double first_further_value = kMissingResult;
  double second_further_value = kMissingResult;
};
void store_retired_row(GridResultMatrix& table, std::int64_t point, const RetiredRowResults& results);
