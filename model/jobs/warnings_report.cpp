#include "jobs/warnings_report.h"

#include <algorithm>

#include "core/warning_catalogue.h"
#include "jobs/option_rules_context.h"

namespace {

// Codes whose accuracy warning comes before their own lines.
bool accuracy_warning_first(int code) { return code >= 107 && code <= 113; }

void write_accuracy_warning(Console& console, int level) {
  if (level == 1)
    console.line("value function less than 1.0E-7 at some point");
  else if (level == 2)
    console.line("value function less than 1.0E-8 at some point");
  else
    console.line("value function less than 1.0E-9 at some point");
  console.line("this may produce poor numerical accuracy of results");
  console.line("please check over results carefully and alter model parameters");
  console.line("if necessary (using a single grid also improves accuracy)");
}

// The place of the option a code concerns when its logger is not an option
// rule (which logs its own): the region count for a saved population without
// regions, the slice count for the memory projection's raise.
std::string place_of_code_logged_elsewhere(int code) {
  if (code == 131) return option_places_line({OptionRules::at("EconomyOptions", 64)});
  if (code == 195) return option_places_line({OptionRules::at("GridOptions", 6)});
  return {};
}

}  // namespace

void report_option_warnings(Job& job) {
  const WarningLog& log = job.warnings;
  if (log.warning_count() < 1) return;
  Console& console = job.console();
  const int level = job.settings.value_accuracy_level;
  const bool accuracy = level > 0 && job.options.ModelOptions(56) > 0.5;
  for (int k = 1; k <= log.warning_count(); ++k) {
    const int code = log.entry(k);
    const bool first = accuracy_warning_first(code);
    if (accuracy && first) write_accuracy_warning(console, level);
    for (const std::string_view text : warning_catalogue_lines(code)) console.line(text);
    // The catalogue quotes the cells of another workbook layout; the place
    // in this project's job workbook follows.
    const std::string_view logged = log.place(k);
    const std::string place =
        logged.empty() ? place_of_code_logged_elsewhere(code) : std::string(logged);
    console.lines(place);
    if (accuracy && !first) write_accuracy_warning(console, level);
  }
}
