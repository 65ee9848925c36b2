/*
 * Translates the estimation options into blocks of moments laid end to end in one vector, and
 * sizes the target arrays to match. Each block that is switched on has its splits, groups and ages
 * checked first, and a bad entry stops the run with the element, its value and what was expected.
 * The offsets are assigned only after all blocks are read, since each depends on the sizes before
 * it.
 */
#include "estimation/moment_layout.h"

#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "estimation/estimated_parameters.h"

namespace {

[[noreturn]] void refuse(const OptionRecord& eo, int element, const char* expected) {
  fatal_stop({format("EstimationOptions element %d of the job workbook holds %.15g", element,
                     eo(element)),
              std::string("expected ") + expected});
}

// Infinities and NaN are refused, and the bound of 1e9 keeps the value within a 32-bit integer for
// the nint that follows.
bool whole(double v) { return std::isfinite(v) && std::abs(v) < 1e9 && v == std::round(v); }

int split_flag(const OptionRecord& eo, int element) {
  const double v = eo(element);
  // Written as a negation so that NaN, which equals neither value, is refused too.
  if (!(v == 0.0 || v == 1.0)) refuse(eo, element, "0 or 1 (a split of the moments)");
  return static_cast<int>(v);
}

// The two ages sit in neighbouring elements, lowest first. Equal ages are accepted and give a
// block of a single age.
void read_ages(const OptionRecord& eo, int lowest, MomentBlock& b) {
  for (const int element : {lowest, lowest + 1})
    if (!whole(eo(element))) refuse(eo, element, "a whole age");
  b.lowest_age = nint(eo(lowest));
  b.highest_age = nint(eo(lowest + 1));
  if (b.highest_age < b.lowest_age)
    refuse(eo, lowest + 1, "the highest age of the block, at least its lowest age");
}

}  // namespace

MomentLayout moment_layout(const OptionRecord& eo) {
  MomentLayout layout;
  // These names are references to the layout's own blocks, so assigning to them fills the layout.
  auto& [consumption, pensions, employment, wealth] = layout.blocks;
  consumption.kind = MomentBlockKind::kLogConsumption;
  pensions.kind = MomentBlockKind::kPensionContributions;
  employment.kind = MomentBlockKind::kEmployment;
  wealth.kind = MomentBlockKind::kEmploymentByWealth;

  // The assignment inside the condition is intended: it stores the switch and tests it. The other
  // elements of a block that is off are not read, so leftover values there cannot stop the run.
  if ((consumption.present = eo(161) > 0.5)) {
    consumption.family_split = split_flag(eo, 162) == 1;
    consumption.group_count = consumption.family_split ? 2 : 1;
    read_ages(eo, 163, consumption);
  }
  if ((pensions.present = eo(165) > 0.5)) {
    pensions.family_split = split_flag(eo, 166) == 1;
    pensions.group_count = pensions.family_split ? 2 : 1;
    read_ages(eo, 167, pensions);
  }
  if ((employment.present = eo(169) > 0.5)) {
    employment.family_split = split_flag(eo, 170) == 1;
    employment.hours_split = split_flag(eo, 171) == 1;
    // The splits multiply: both on give 2 x 2 = 4 groups, one gives 2, none gives 1.
    employment.group_count = (employment.family_split ? 2 : 1) * (employment.hours_split ? 2 : 1);
    read_ages(eo, 172, employment);
  }
  if ((wealth.present = eo(174) > 0.5)) {
    if (!whole(eo(175)) || eo(175) < 1.0) refuse(eo, 175, "a whole number of wealth groups, at least 1");
    wealth.group_count = nint(eo(175));
    read_ages(eo, 176, wealth);
  }
  // Each block starts where the previous one ends: sizes 10 and 6 for the first two put the first
  // three offsets at 0, 10 and 16. Reordering the blocks would move every later moment in the
  // target vector.
  for (MomentBlock& b : layout.blocks) {
    b.offset = layout.moment_count;
    layout.moment_count += b.size();
  }
  return layout;
}

void size_estimation_targets(Job& job) {
  // Both counts are taken before anything is changed, so a refused option leaves the settings and
  // targets as they were.
  const int m = moment_layout(job.options.EstimationOptions).moment_count;
  const int f = first_stage_slot_count(job.options);
  job.settings.moment_count = m;
  job.settings.first_stage_count = f;
  EstimationTargets& t = job.estimation_targets;
  t.target_moments.resize(m);
  t.data_moment_covariance.resize(m, m);
  t.second_moment_matrix.resize(m, m);
  t.first_stage_covariance.resize(f, f);
  t.first_stage_values.resize(f);
}
