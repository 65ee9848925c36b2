/*
 * Takes one sweep through the ages, upward for a positive direction and downward otherwise. At
 * each age the shared work object gets its age index, child group offsets, decision rules (when
 * decisions are solved) and state bounds; the block loop then steps the units over the pass's
 * period window with these values. The order within an age matters, because later steps read what
 * earlier ones left in the work object. Whether the sweep is repeated is up to the caller.
 */
#include "simulation/driver/simulation_age_loop.h"

#include <algorithm>

#include "core/nint.h"
#include "numerics/health_pairs.h"
#include "simulation/driver/block_split.h"

namespace {

AgeProgressStyle progress_style(const PassState& pass) {
  if (pass.period_by_period_sweep) return AgeProgressStyle::kPeriodByPeriod;
  // The larger count decides, so trial 11 at iteration 1 already gives sparse dots, while trial 10
  // still prints age by age.
  if (std::max(pass.trial, pass.iteration) >= 11) return AgeProgressStyle::kSparseDots;
  return AgeProgressStyle::kAgeByAge;
}

void run_reduced_form_decisions(Job& job, SimulationWork& work, const SimulationServices& services,
                                const PassState& pass) {
  const int reference_period = job.population.reference_period;
  std::int32_t first = 0, last = 0;
  if (pass.direction < 0) {
    first = pass.first_period;
    // Stops short of the reference period: with reference period 2 and first period 1 the range is
    // 1..1.
    last = reference_period - 1;
  } else {
    // Later forward iterations return here, since the first one made the decisions for the window.
    if (pass.iteration != 1) return;
    first = std::max(reference_period, pass.first_period);
    last = pass.last_period;
  }
  UnitPeriodRecord record{};
  record(1) = pass.direction;
  UnitPeriodFactors factors{};
  services.reduced_form_decisions(job, work, first, last, record, factors, work.bounds);
}

}  // namespace

void set_child_group_age_offsets(const Job& job, SimulationWork& work, int age) {
  work.child_group_age_offsets.fill(99);
  const auto groups = static_cast<int>(work.child_group_age_offsets.size());
  for (int k = 1; k <= groups; ++k) {
    // Group 1 reads element 9 and group 2 element 11. With 21 and 30 there, age 29 gives offsets 8
    // and 99.
    const int d = nint(job.options.DemographicOptions(7 + 2 * k));
    if (age >= d) work.child_group_age_offsets(k) = age - d;
  }
}

void run_age_loop(Job& job, SimulationWork& work, const SimulationServices& services,
                  SimulationProgress& progress, PassState& pass) {
  const int ages = job.settings.age_count;
  const bool solved = job.settings.uses_solved_decisions == 1;
  const int first_age = nint(job.options.ModelOptions(6));
  const AgeProgressStyle style = progress_style(pass);
  DecisionRulePassState rules;
  rules.direction = pass.direction;
  rules.trial = pass.trial;
  rules.forward_iteration = pass.iteration;
  rules.first_period_of_sweep = pass.first_sweep;
  rules.backward_pass_ran = pass.backward_pass_ran;
  if (solved) services.start_decision_rule_pass(job, work, pass.direction);

  // The rows of the loop's ages are found once, by the first block loop, and
  // forgotten when the loop ends (the families of the next period change them).
  struct AdmissionScope {
    SimulationWork& work;
    explicit AdmissionScope(SimulationWork& w) : work(w) {
      work.age_loop_admission.open = true;
      work.age_loop_admission.valid = false;
    }
    // Runs on an early exit by exception too, so rows found in this sweep are not taken for valid
    // in the next.
    ~AdmissionScope() {
      work.age_loop_admission.open = false;
      work.age_loop_admission.valid = false;
    }
  } admission_scope(work);
  // The unit decisions take the job's settings once for the loop's ages.
  struct SettingsScope {
    UnitDecisionWork& decisions;
    explicit SettingsScope(UnitDecisionWork& d) : decisions(d) {
      decisions.settings_fixed_by_loop = true;
      decisions.settings_taken = false;
    }
    ~SettingsScope() {
      decisions.settings_fixed_by_loop = false;
      decisions.settings_taken = false;
    }
  } settings_scope(work.unit_decisions);

  for (int step = 0; step < ages; ++step) {
    // Three ages give 1, 2, 3 forward and 3, 2, 1 backward.
    const int age_idx = pass.direction > 0 ? 1 + step : ages - step;
    work.age_index = age_idx;
    const int age = age_idx + first_age - 1;
    BlockLoopArguments args;
    get_policy_switch_flags(job, age, args.policy_flag_1, args.policy_flag_2);
    set_child_group_age_offsets(job, work, age);
    if (solved) services.age_decision_rules(job, work, rules);
    // Must precede the reduced form decisions and the block arguments, which both read these
    // bounds.
    work.bounds = services.state_bounds(job, age_idx);
    if (solved) services.prepare_unit_decisions(job, work);
    progress.age(style, age_idx, age, step == 0, step == ages - 1);
    if (work.precomputed_decisions == 1) run_reduced_form_decisions(job, work, services, pass);

    const BlockSplit split = block_split(job.population.unit_count);
    args.highest_block = split.highest_block;
    args.block_size = split.block_size;
    args.direction = pass.direction;
    args.last_period = pass.last_period;
    args.first_period = pass.first_period;
    args.upper_wealth_bound = work.bounds(kUpperNow + 1);
    args.lower_wealth_bound = work.bounds(kLowerNow + 1);
    // The trial counter goes in by reference, so counts add up over the ages of the sweep.
    services.block_loop(job, work, args, pass.trial_counter);
  }
}
