#pragma once
// What every group of option rules works with: the records, the run-wide
// settings and the three ways a rule speaks (a message, a logged warning, a
// stop).

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/job.h"

// Where an option a rule speaks of lies in this project's job workbook: a
// run of elements of an option record (job_table.csv, the record's column,
// sheet row element + 1), or a value of the job_settings row of settings.csv.
// The rules' own texts quote the cells of another workbook layout, so every
// rule that names an option ends with a line of these places.
struct OptionPlace {
  const char* record = nullptr;  // nullptr: a job_settings value
  int column = 0;
  int first = 0, last = 0, step = 1;
};

// "in this project's job workbook: ModelOptions element 49 (job_table.csv
// column 18, row 50)", places separated by "; ".
std::string option_places_line(std::initializer_list<OptionPlace> places);

class OptionRules {
 public:
  explicit OptionRules(Job& job);

  using Lines = std::initializer_list<std::string_view>;
  using Places = std::initializer_list<OptionPlace>;

  // Writes a rule's lines to the console (only the first task writes), then
  // the line of the places it concerns.
  void say(Lines lines, Places places = {});
  // Writes the lines and logs the rule's warning code with the line of its
  // places, which the warnings report repeats after the catalogue's text.
  void warn(int code, Lines lines, Places places = {});
  // Writes nothing itself: the lines and "press enter to exit" end the run.
  [[noreturn]] void stop(Lines lines, Places places = {});

  // Element `element` (or elements first to last, every `step`) of `record`.
  static OptionPlace at(const OptionRecord& record, int element);
  static OptionPlace at(const OptionRecord& record, int first, int last, int step = 1);
  // Element `element` of the record named `record`, for a place named
  // without the job's records at hand.
  static OptionPlace at(const char* record, int element);
  // Value `value` of the job_settings row.
  static OptionPlace job_setting(int value);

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
// The youngest cohort against the last year simulated, once the later rules
// have settled the start year (to the cross-section's), the years projected
// and the first age: judged earlier, it would warn of a horizon the job no
// longer has.
void cohort_horizon_rule(OptionRules& r);
