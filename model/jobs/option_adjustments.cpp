#include "jobs/option_adjustments.h"

#include "core/nint.h"

namespace {

// A dependent switch is cleared by multiplying it by its parent: a parent of 0
// gives 0 and a parent of 1 leaves it as it is, whatever real the parent holds.
void scale(OptionRecord& record, std::initializer_list<int> elements, double parent) {
  for (const int k : elements) record(k) *= parent;
}

// The share of decision costs in pension choices (a) and the expectation share
// (b) must leave some probability over: their sum is held below 1.
void limit_pension_and_expectation_shares(JobOptions& o) {
  OptionRecord& po = o.PensionOptions;
  OptionRecord& xo = o.ExpectationOptions;
  const OptionRecord& mo = o.ModelOptions;
  double a = (mo(26) > 0.5 && po(11) > 0.5) ? po(20) * po(43) * po(12) : 0.0;
  double b = mo(47) > 0.5 ? xo(28) : 0.0;
  const double sum = a + b;
  if (sum - 1.0 > 0.00001) {
    a *= 0.99995 / sum;
    b *= 0.99995 / sum;
  }
  po(43) = a > 0.00001 ? a : po(43) * po(12);
  if (b > 0.00001) xo(28) = b;
}

}  // namespace

void adjust_dependent_options(Job& job) {
  JobOptions& o = job.options;
  JobSettings& s = job.settings;
  OptionRecord& mo = o.ModelOptions;
  OptionRecord& ed = o.EducationOptions;

  s.population_reuse_allowed = 0;
  if (mo(62) < 0.5) {
    ed(1) = 2;
    ed(2) = 1;
  }
  const int requested = nint(o.SimulationFrameOptions(2));
  if (o.SimulationFrameOptions(2) > 0.5 && requested < s.starting_record_count)
    s.starting_record_count = requested;
  scale(ed, {3, 112, 17}, mo(62));
  scale(o.AnalysisOptions, {37, 35}, o.AnalysisOptions(34));
  mo(41) *= s.CommsFlags[0];
  scale(o.HealthOptions, {4, 5}, mo(45));
  o.HealthOptions(6) *= mo(45) * mo(19);
  o.EmploymentOptions(12) *= o.EmploymentOptions(8);
  scale(o.PensionOptions, {14, 20}, mo(26));
  s.value_accuracy_level = 0;
  const double levels_distinguished = (ed(1) > 2.5 || ed(2) < 0.5) ? 1.0 : 0.0;
  ed(10) *= mo(62) * levels_distinguished;
  s.restore_minimum_wage = 0;
  limit_pension_and_expectation_shares(o);
  s.time_endowment = 1.0;
}
