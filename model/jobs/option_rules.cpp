/*
 * Runs the option rules over a job in a fixed order and gives them their ways of reporting:
 * console lines, logged warnings and fatal stops, each able to name the workbook cells concerned.
 * apply_option_rules creates the warning log before the first group runs, because warn appends to
 * it. One OptionRules object then goes through the groups, holding references into the job, so a
 * repair made by one group is what the next one reads. Console text comes from rank 0 alone, while
 * logging and stopping are not limited by rank.
 */
#include "jobs/option_rules.h"

#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/text.h"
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

namespace {

// A record name that is not in the table gives column 0 rather than an error.
int record_column(const char* name) {
  for (const auto& entry : kOptionRecordColumns)
    if (std::string_view(entry.name) == name) return entry.column;
  return 0;
}

std::string place_text(const OptionPlace& p) {
  if (!p.record) return format("job_settings value %d (settings.csv)", p.first);
  // The row is the element number plus one, so element 5 is shown as row 6.
  if (p.first == p.last)
    return format("%s element %d (job_table.csv column %d, row %d)", p.record, p.first, p.column,
                  p.first + 1);
  const char* every = p.step == 2 ? ", every second" : "";
  return format("%s elements %d to %d%s (job_table.csv column %d, rows %d to %d)", p.record,
                p.first, p.last, every, p.column, p.first + 1, p.last + 1);
}

}  // namespace

std::string option_places_line(std::initializer_list<OptionPlace> places) {
  std::string line = "in this project's job workbook: ";
  bool first = true;
  for (const OptionPlace& p : places) {
    if (!first) line += "; ";
    line += place_text(p);
    first = false;
  }
  return line;
}

OptionPlace OptionRules::at(const OptionRecord& record, int element) {
  return at(record, element, element);
}

OptionPlace OptionRules::at(const OptionRecord& record, int first, int last, int step) {
  return {record.name(), record_column(record.name()), first, last, step};
}

OptionPlace OptionRules::at(const char* record, int element) {
  return {record, record_column(record), element, element, 1};
}

OptionPlace OptionRules::job_setting(int value) { return {nullptr, 0, value, value, 1}; }

void OptionRules::say(Lines lines, Places places) {
  if (job.run.mpi_rank != 0) return;
  for (const std::string_view text : lines) job.console().line(text);
  if (places.size() > 0) job.console().line(option_places_line(places));
}

void OptionRules::warn(int code, Lines lines, Places places) {
  say(lines, places);
  // Runs on every rank that calls warn, unlike the printing, and logs an empty place when none was
  // given.
  job.warnings.append_warning(code, places.size() > 0 ? option_places_line(places) : std::string());
}

void OptionRules::stop(Lines lines, Places places) {
  std::vector<std::string> text;
  // Other ranks leave the text empty but still reach fatal_stop.
  if (job.run.mpi_rank == 0) {
    for (const std::string_view line : lines) text.emplace_back(line);
    if (places.size() > 0) text.push_back(option_places_line(places));
  }
  fatal_stop(std::move(text));
}

void apply_option_rules(Job& job) {
  job.warnings.create();
  OptionRules rules(job);
  apply_switch_rules(rules);
  apply_pension_age_and_cohort_rules(rules);
  apply_analysis_and_feature_rules(rules);
  // Must stay last: it reads the start year and the number of forward periods, which the groups
  // above may change.
  cohort_horizon_rule(rules);
}
