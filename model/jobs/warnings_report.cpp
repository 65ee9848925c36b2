#include "jobs/warnings_report.h"

#include "core/warning_catalogue.h"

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

}  // namespace

void report_option_warnings(Job& job) {
  const WarningLog& log = job.warnings;
  if (log.warning_count() < 1) return;
  Console& console = job.console();
  const int level = job.settings.value_accuracy_level;
  const bool accuracy = level > 0 && job.options.ModelOptions(56) > 0.5;
  for (const int code : log.codes()) {
    const bool first = accuracy_warning_first(code);
    if (accuracy && first) write_accuracy_warning(console, level);
    for (const std::string_view text : warning_catalogue_lines(code)) console.line(text);
    if (accuracy && !first) write_accuracy_warning(console, level);
  }
}
