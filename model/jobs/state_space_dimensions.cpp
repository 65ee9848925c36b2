#include "jobs/state_space_dimensions.h"

#include <algorithm>
#include <cmath>

#include "core/nint.h"

namespace {

constexpr double kSame = 1e-5;  // two rates closer than this count as equal

bool same(double a, double b) { return std::fabs(a - b) < kSame; }

// Step 1: nodes of the wage shock, node combinations c and dimensions K.
void count_shock_nodes(Job& job, int& combinations, int& K) {
  const JobOptions& o = job.options;
  const OptionRecord& mo = o.ModelOptions;
  const OptionRecord& po = o.PensionOptions;
  const OptionRecord& se = o.SelfEmploymentOptions;
  const OptionRecord& we = o.WageEquationParameters;
  const int P = nint(o.ExpectationOptions(4));
  int s = 1;
  if (mo(33) > 0.5 || (mo(47) > 0.5 && o.ExpectationOptions(27) > 1e-5)) {
    job.settings.wage_shock_node_count = P;
    s = P;
  } else {
    job.settings.wage_shock_node_count = 1;
    if (mo(11) * po(181) > 0.5 || mo(26) * po(15) > 0.5 || se(1) * se(3) * se(4) > 0.5) s = P;
  }
  combinations = s * P;
  // Above the maximum employment age the wage shocks are gone: only the
  // return and pension shocks remain.
  job.settings.nodes_per_outcome_later = std::max(1, s);
  K = 2;
  if (!(o.WageEquation2Parameters(1) > 0.5) && we(1) > 0.5) {
    if (we(4) > 0.5) {
      combinations *= P;
      K = 3;
    }
    if (we(2) > 0.5) {
      K += 1;
      if (we(3) > 0.5) combinations *= P;
    }
  }
  if (mo(11) > 0.5) K += 1;
  job.settings.nodes_per_outcome_working = std::max(1, combinations);
}

// Step 2: personal pensions.
void count_personal_pension_dimensions(Job& job, int combinations, int& K) {
  const OptionRecord& mo = job.options.ModelOptions;
  const OptionRecord& po = job.options.PensionOptions;
  JobSettings& s = job.settings;
  if (mo(26) > 0.5) {
    s.pp_dimension_suppressed = mo(11) > 0.5 && same(po(36), po(180)) &&
                                        same(po(15) * po(37), po(181) * po(182)) &&
                                        same(po(159), po(160))
                                    ? 1
                                    : 0;
    if (s.pp_dimension_suppressed == 0) K += 1;
    if (po(14) > 0.5) {
      K += 1;
      s.shock_node_combination_count = combinations * nint(po(51));
    } else {
      s.shock_node_combination_count = combinations;
    }
  } else {
    s.shock_node_combination_count = combinations;
    s.pp_dimension_suppressed = 0;
  }
}

// Column j of the revaluation factors belongs to rule j of pension-age
// schedule 1, column 7 to its default.
constexpr int kScheduleOneAgeElements[7] = {77, 75, 73, 70, 80, 82, 84};

// Factor ((1 + g) / (1 + r))^(n - i) at age index i before the pension age n:
// revalues a right earned at age i by g instead of r up to the pension age.
void fill_revaluation_factors(Job& job, int mode, double r) {
  const JobOptions& o = job.options;
  const int ages = job.settings.age_count;
  Array2<double>& table = job.pension_revaluation_factors;
  table.resize(ages, 7);
  table.fill(1.0);
  const double g = o.PensionOptions(109);
  if (mode == 2 || same(r, g)) return;
  const double ratio = (1.0 + g) / (1.0 + r);
  for (int j = 1; j <= 7; ++j) {
    const int n = nint(o.PolicyParameters(kScheduleOneAgeElements[j - 1]) - o.ModelOptions(6) + 1.0);
    for (int i = 1; i <= n - 1 && i <= ages; ++i) table(i, j) = std::pow(ratio, n - i);
  }
}

// Step 4: how pension rights enter the state; returns the mode and the
// revaluation rate r of modes 3 and 4, adding the mode's dimension to K.
int choose_pension_state_mode(const Job& job, int& K, double& r) {
  const OptionRecord& mo = job.options.ModelOptions;
  const OptionRecord& po = job.options.PensionOptions;
  const double take_up_decided = job.options.PolicyParameters(44);
  if (!(po(23) > 0.5 || po(7) > 0.5 || po(6) > 0.5)) return 0;
  const bool annuity_free_revaluation =
      mo(11) + mo(26) > 0.5 && po(157) < 0.5 && same(po(110), po(164));
  if (!(annuity_free_revaluation || po(7) > 0.5 || po(6) > 0.5)) {
    K += 1;
    return 1;
  }
  if (po(24) > 0.5 || po(7) > 0.5 || po(6) > 0.5) {
    if (mo(11) > 0.5) return r = po(180), 3;
    if (mo(26) > 0.5) return r = po(36), 4;
    return 0;
  }
  if (mo(11) > 0.5 && po(160) < 1e-5 && po(181) < 0.5 && po(18) < 0.5 &&
      (same(po(180), po(109)) || take_up_decided < 0.5))
    return r = po(180), 3;
  const double rate_states = po(124) + po(125) + po(126) + po(127) + po(128);
  if (mo(26) > 0.5 && po(159) < 1e-5 && po(15) < 0.5 && po(18) < 0.5 &&
      (po(14) < 0.5 || rate_states < 1e-5) && (same(po(36), po(109)) || take_up_decided < 0.5))
    return r = po(36), 4;
  K += 1;
  return 2;
}

int employment_option_mode(const OptionRecord& em) {
  if (em(25) > 0.5 && em(26) > 0.5) return 2;
  if (em(25) > 0.5 && !(em(26) > 0.5) && em(27) < 0.5) return 1;
  return 0;
}

// Step 5: further dimensions, in order.
int count_further_dimensions(Job& job) {
  const JobOptions& o = job.options;
  const OptionRecord& mo = o.ModelOptions;
  const OptionRecord& em = o.EmploymentOptions;
  const OptionRecord& ho = o.HealthOptions;
  JobSettings& s = job.settings;
  s.employment_option_mode = employment_option_mode(em);
  int n = 0;
  n += mo(47) > 0.5;
  n += s.employment_option_mode == 1;
  n += mo(64) > 0.5;
  n += o.SimulationFrameOptions(12) > 1.5;  // more than one birth cohort
  if (em(3) > 0.5) n += em(4) > 0.5 ? 2 : 1;
  n += ho(5) > 0.5;
  n += ho(4) > 0.5;
  n += mo(45) > 0.5;
  n += em(7) > 0.5;
  n += o.SelfEmploymentOptions(1) > 0.5;
  n += em(8) > 0.5;
  n += o.EducationOptions(6) > 0.5;
  n += o.PensionOptions(20) > 0.5;
  n += o.PolicyParameters(44) > 0.5 && em(12) < 0.5;
  n += mo(62) > 0.5;
  if (mo(18) > 0.5) {  // adults modelled explicitly
    n += 1;
    if (mo(19) > 0.5) {
      n += s.child_group_count;
      if (ho(6) > 0.5) n += s.child_group_count;
    }
  }
  return n;
}

}  // namespace

void derive_state_space_dimensions(Job& job) {
  const JobOptions& o = job.options;
  const OptionRecord& mo = o.ModelOptions;
  JobSettings& s = job.settings;
  int combinations = 0, K = 0;
  count_shock_nodes(job, combinations, K);
  count_personal_pension_dimensions(job, combinations, K);

  if (nint(mo(5)) > s.earliest_pension_age && mo(11) + mo(26) < 0.5) K += 1;
  if (o.SelfEmploymentOptions(1) * o.SelfEmploymentOptions(3) > 0.5) K += 1;
  if (o.PensionOptions(21) > 0.5) K += 1;

  double r = 0.0;
  s.pension_state_mode = choose_pension_state_mode(job, K, r);
  s.grid_dimension_count = K;
  if (s.pension_state_mode >= 2)
    fill_revaluation_factors(job, s.pension_state_mode, r);
  else
    job.pension_revaluation_factors.clear();

  s.grid_dimension_count += count_further_dimensions(job);
}
