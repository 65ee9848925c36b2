/*
 * Runs the profile derivations in sequence on one frame, passing each the same ImputationStatus
 * and pointers into the caller's arrays. The rates and WageFactorProfiles pointers go to several
 * steps, so those arrays must outlive the whole call. The non-graduate and health steps depend on
 * options; the others run unconditionally.
 */
#include "parameters/working_lifetime_profiles.h"

#include "parameters/employee_wage_profiles.h"
#include "parameters/self_employment_profiles.h"

void derive_working_lifetime_profiles(const WorkingLifetimeInputs& in, const ProfileFrame& frame,
                                      const JobOptions& options, ImputationStatus& status,
                                      const WorkingLifetimeOutputs& out) {
  derive_financial_profiles(in.financial_block, frame, options.EducationOptions,
                            options.EmploymentOptions, status,
                            {out.rates, out.WageFactorProfiles, out.TaxResidualProfiles,
                             out.FinancialAgeYearProfiles, out.FinancialAgeYearBounds});
  derive_self_employment_profiles(
      in.self_employment_block, frame, options.ModelOptions, status,
      {out.SelfEmploymentAgeSexParameters, out.WageFactorProfiles, out.SelfEmployedWageProfiles});
  // These two outputs are dereferenced here, so they must be set although the struct defaults them
  // to null.
  derive_employee_wage_profiles(in.employee_block, in.last.public_block, frame, status,
                                *out.EmployeeWageProfiles, *out.PublicEmployeeWageProfiles);
  const LastProfileOutputs last{out.WageFactorProfiles, out.rates, out.NonGraduateWageProfile,
                                out.HealthWageProfile};
  derive_public_employee_wage_factors(in.last, frame, status, last);
  // Options are stored as doubles, so the switches are tested against 0.5 and not for equality
  // with 1.
  if (options.EducationOptions(10) > 0.5)
    derive_non_graduate_profiles(in.last, frame, options, status, last);
  if (options.ModelOptions(45) > 0.5)
    derive_health_state_profiles(in.last, frame, options, status, last);
}
