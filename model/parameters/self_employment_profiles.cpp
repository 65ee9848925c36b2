/*
 * Fills caller-owned arrays from the seven tables of a self-employment block. Table 1 depends on
 * age alone and is copied up to the last model age; the other tables go through the shared
 * drift-factor and projection fills, which receive the one ImputationStatus. Table 1 completes its
 * missing ages without touching that status.
 */
#include "parameters/self_employment_profiles.h"

#include "core/nint.h"
#include "parameters/profile_projection.h"

namespace {

// Table 1 from the first age of the model to its last: 0 below the table's
// ages, the table's row within them, the last row repeated above them.
void fill_by_age_parameters(const AgeYearBlockView& block, const ProfileFrame& frame,
                            int last_model_age, Array2<double>& parameters) {
  // Ages must ascend, because a row past the table copies the row before it. Row 1 has no
  // predecessor and reads the table's last age directly.
  for (int age = frame.A0; age <= last_model_age; ++age) {
    const int i = frame.row(age);
    for (int p = 1; p <= 2; ++p) {
      if (age < block.first_age(1))
        parameters(i, p) = 0.0;
      else if (age > block.last_age(1))
        parameters(i, p) = i > 1 ? parameters(i - 1, p) : block.at(block.last_age(1), p - 1, 1);
      else
        parameters(i, p) = block.at(age, p - 1, 1);
    }
  }
}

}  // namespace

void derive_self_employment_profiles(const AgeYearBlockView& block, const ProfileFrame& frame,
                                     const OptionRecord& ModelOptions, ImputationStatus& status,
                                     const SelfEmploymentOutputs& out) {
  fill_by_age_parameters(block, frame, nint(ModelOptions(7)), *out.SelfEmploymentAgeSexParameters);
  // Elements 12 and 13 are zero-based and hold wage-factor tables 13 and 14.
  fill_drift_factor_profile(block, 2, frame, kSelfEmploymentWageFactors, status,
                            (*out.WageFactorProfiles)[12]);
  fill_drift_factor_profile(block, 3, frame, kSelfEmploymentWageFactors, status,
                            (*out.WageFactorProfiles)[13]);
  auto& wages = *out.SelfEmployedWageProfiles;
  fill_projected_profile(block, 4, frame, kSelfEmploymentSingleWages, status, wages[0], nullptr);
  fill_projected_profile(block, 5, frame, kSelfEmploymentSingleWages, status, wages[1], nullptr);
  fill_projected_profile(block, 6, frame, kSelfEmploymentCoupleWages, status, wages[2], nullptr);
  fill_projected_profile(block, 7, frame, kSelfEmploymentCoupleWages, status, wages[3], nullptr);
}
