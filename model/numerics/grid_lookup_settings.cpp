/*
 * Copies the option records and run-wide integers of a job into plain values, and derives from
 * them which continuous state positions exist at an age and which are log-spaced. The layout
 * depends on the order of the steps: each one that applies takes the next number, so moving or
 * skipping a step renumbers all that follow.
 */
#include "numerics/grid_lookup_settings.h"

#include "numerics/state_switches.h"

GridLookupSettings make_grid_lookup_settings(const JobOptions& options,
                                             const JobSettings& settings,
                                             int pension_state_mode,
                                             int pp_dimension_suppressed) {
  GridLookupSettings s;
  s.ModelOptions = OptionValues<75>(options.ModelOptions);
  s.WageEquationParameters = OptionValues<46>(options.WageEquationParameters);
  s.GridOptions = OptionValues<19>(options.GridOptions);
  s.PolicyParameters = OptionValues<184>(options.PolicyParameters);
  s.PensionOptions = OptionValues<182>(options.PensionOptions);
  s.EmploymentOptions = OptionValues<46>(options.EmploymentOptions);
  s.SelfEmploymentOptions = OptionValues<25>(options.SelfEmploymentOptions);
  s.EducationOptions = OptionValues<182>(options.EducationOptions);
  s.HealthOptions = OptionValues<69>(options.HealthOptions);
  s.earliest_pension_age = settings.earliest_pension_age;
  s.latest_pension_age = settings.latest_pension_age;
  s.pension_state_mode = pension_state_mode;
  s.pp_dimension_suppressed = pp_dimension_suppressed;
  s.wage_penalty_age = settings.wage_penalty_age;
  s.last_age_before_schedule1 = settings.last_age_before_schedule1;
  s.child_group_count = settings.child_group_count;
  return s;
}

ContinuousLayout continuous_layout(const GridLookupSettings& s, int age, int annuity_switch,
                                   LayoutVariant variant) {
  ContinuousLayout layout;
  const auto& G = s.GridOptions;
  // A step that applies takes the next position; it is log-spaced when its
  // switch element of GridOptions is above 0.1 (the test the state grid builds
  // its log axes with), with its shift element.
  auto take = [&](int switch_element, int shift_element, int layout_step) {
    const int position = ++layout.position_count;
    // Element 0 marks a position that is never log-spaced; testing it first keeps the lookup from
    // indexing element 0, which OptionValues does not have. The position is counted either way.
    if (switch_element > 0 && state_switch::log_axis(s, switch_element))
      layout.log[layout.log_count++] = {position, G(shift_element), layout_step};
  };
  namespace sw = state_switch;
  const auto& U = s.PensionOptions;
  const auto& E = s.EmploymentOptions;
  const int A5 = s.max_employment_age();
  // The maximum age itself still counts as working.
  const bool working = age <= A5;

  take(2, 4, 1);
  if (working) {
    if (!sw::estimated_wage_equation(s)) {
      take(1, 3, 2);
    } else {
      // With both effects on, the wage takes three positions, all in levels.
      const int wage_positions = 1 + sw::first_wage_effect(s) + sw::second_wage_effect(s);
      for (int i = 0; i < wage_positions; ++i) take(0, 0, 2);
    }
  }
  const bool occupational = sw::occupational_pension(s);
  if (annuity_switch == 0 && (occupational || age > s.earliest_pension_age)) take(14, 16, 3);
  // Without an occupational pension this step ends where the previous one begins: with an earliest
  // age of 62, the personal pension holds the position up to 62 and step 3 takes it from 63. With
  // one, both positions exist up to the latest pension age.
  if (annuity_switch == 0 && sw::personal_pension(s) && s.pp_dimension_suppressed == 0 &&
      (age <= s.earliest_pension_age || (occupational && age <= s.latest_pension_age)))
    take(11, 13, 4);
  if (working && sw::self_employment_value(s)) take(9, 10, 5);
  if (sw::cp1_pension(s)) take(0, 0, 0);
  if (U(23) > 0.5 && (s.pension_state_mode == 1 ||
                      (s.pension_state_mode == 2 && age <= s.latest_pension_age)))
    take(0, 0, 0);
  if (sw::isa(s)) take(7, 8, 6);
  // The two tests part when neither element reaches 0.5 but their sum does: 0.3 and 0.3 leave the
  // option free for kQuantity, not for kBenefitUnit.
  const bool employment_option_free = variant == LayoutVariant::kQuantity
                                          ? E(26) < 0.5 && E(27) < 0.5
                                          : E(26) + E(27) < 0.5;
  if (working && E(25) > 0.5 && employment_option_free) take(17, 18, 7);
  return layout;
}
