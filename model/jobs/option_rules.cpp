#include "jobs/option_rules.h"

#include <string>
#include <vector>

#include "core/fatal.h"
#include "jobs/option_rules_context.h"

OptionRules::OptionRules(Job& job)
    : job(job),
      o(job.options),
      s(job.settings),
      mo(o.ModelOptions),
      pp(o.PolicyParameters),
      po(o.PensionOptions),
      ec(o.EconomyOptions),
      xo(o.ExpectationOptions),
      sp(o.StatePensionOptions),
      dm(o.DemographicOptions),
      em(o.EmploymentOptions),
      gr(o.GridOptions),
      so(o.SolverOptions),
      ed(o.EducationOptions),
      co(o.ConsumptionOptions),
      an(o.AnalysisOptions),
      es(o.EstimationOptions),
      sf(o.SimulationFrameOptions),
      he(o.HealthOptions),
      se(o.SelfEmploymentOptions),
      tr(o.TransitionOptions),
      we(o.WageEquationParameters),
      w2(o.WageEquation2Parameters) {}

void OptionRules::say(std::initializer_list<std::string_view> lines) {
  if (job.run.mpi_rank != 0) return;
  for (const std::string_view text : lines) job.console().line(text);
}

void OptionRules::warn(int code, std::initializer_list<std::string_view> lines) {
  say(lines);
  job.warnings.append_warning(code);
}

void OptionRules::stop(std::initializer_list<std::string_view> lines) {
  std::vector<std::string> text;
  if (job.run.mpi_rank == 0)
    for (const std::string_view line : lines) text.emplace_back(line);
  fatal_stop(std::move(text));
}

void apply_option_rules(Job& job) {
  job.warnings.create();
  OptionRules rules(job);
  apply_switch_rules(rules);
  apply_pension_age_and_cohort_rules(rules);
  apply_analysis_and_feature_rules(rules);
}
