#pragma once
// What every group of option rules works with: the records, the run-wide
// settings and the three ways a rule speaks (a message, a logged warning, a
// stop).

#include <initializer_list>
#include <string_view>

#include "core/job.h"

class OptionRules {
 public:
  explicit OptionRules(Job& job);

  // Writes a rule's lines to the console (only the first task writes).
  void say(std::initializer_list<std::string_view> lines);
  // Writes the lines and logs the rule's warning code.
  void warn(int code, std::initializer_list<std::string_view> lines);
  // Writes nothing itself: the lines and "press enter to exit" end the run.
  [[noreturn]] void stop(std::initializer_list<std::string_view> lines);

  Job& job;
  JobOptions& o;
  JobSettings& s;
  OptionRecord& mo;  // ModelOptions
  OptionRecord& pp;  // PolicyParameters
  OptionRecord& po;  // PensionOptions
  OptionRecord& ec;  // EconomyOptions
  OptionRecord& xo;  // ExpectationOptions
  OptionRecord& sp;  // StatePensionOptions
  OptionRecord& dm;  // DemographicOptions
  OptionRecord& em;  // EmploymentOptions
  OptionRecord& gr;  // GridOptions
  OptionRecord& so;  // SolverOptions
  OptionRecord& ed;  // EducationOptions
  OptionRecord& co;  // ConsumptionOptions
  OptionRecord& an;  // AnalysisOptions
  OptionRecord& es;  // EstimationOptions
  OptionRecord& sf;  // SimulationFrameOptions
  OptionRecord& he;  // HealthOptions
  OptionRecord& se;  // SelfEmploymentOptions
  OptionRecord& tr;  // TransitionOptions
  OptionRecord& we;  // WageEquationParameters
  OptionRecord& w2;  // WageEquation2Parameters
};

// The groups of rules, run in this order.
void apply_switch_rules(OptionRules& r);
void apply_pension_age_and_cohort_rules(OptionRules& r);
void apply_analysis_and_feature_rules(OptionRules& r);
