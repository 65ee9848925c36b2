#pragma once
// Where each simulated moment sits. Up to four blocks, always in this order,
// each present when its EstimationOptions switch is above 0.5:
//   1 mean log consumption     switch 161, split 162, ages 163-164
//   2 share contributing to a personal pension
//                              switch 165, split 166, ages 167-168
//   3 employment               switch 169, family split 170, hours split 171,
//                              ages 172-173
//   4 employment by wealth     switch 174, G = element 175 groups, ages 176-177
// Within a block the moments run group by group and, within a group, by age:
// moment (g, a) of a block is offset + (g - 1) A + (a - lowest) + 1, with A
// the block's number of ages.

#include <array>

#include "core/job.h"
#include "core/option_record.h"

enum class MomentBlockKind { kLogConsumption, kPensionContributions, kEmployment, kEmploymentByWealth };

struct MomentBlock {
  MomentBlockKind kind = MomentBlockKind::kLogConsumption;
  bool present = false;
  int lowest_age = 0, highest_age = 0;
  // Blocks 1 and 2: singles and couples when split. Block 3: the family
  // split (singles, couples) and the hours split (part-time, full-time).
  bool family_split = false, hours_split = false;
  int group_count = 1;
  int offset = 0;  // moments of the blocks before it

  int age_count() const { return highest_age - lowest_age + 1; }
  int size() const { return present ? age_count() * group_count : 0; }
  int moment(int group, int age) const {
    return offset + (group - 1) * age_count() + (age - lowest_age) + 1;
  }
};

struct MomentLayout {
  std::array<MomentBlock, 4> blocks;
  int moment_count = 0;
};

// The layout the options describe. A present block whose split flag is not 0
// or 1, whose ages are not whole numbers with the highest at least the
// lowest, or whose wealth-group count is not a whole number of at least 1
// stops the run naming the element, what it holds and what was expected.
MomentLayout moment_layout(const OptionRecord& EstimationOptions);

// The job's moment_count and first_stage_count, and its estimation targets
// sized for them (target moments, data moment covariance, first-stage
// covariance and the two arrays kept beside them), all 0.
void size_estimation_targets(Job& job);
