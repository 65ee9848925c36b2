#pragma once
// Test harness of the option rules: a job whose records are cut from a
// JobWorkbook in memory (no files), the console captured, and the rules or the
// adjustments run on it.

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "jobs/job_records.h"
#include "jobs/option_adjustments.h"
#include "jobs/option_rules.h"
#include "testing/job_workbook.h"

// Job-table columns, short, for tables of cases.
namespace col {
inline constexpr int MO = 18, W2 = 21, WE = 22, PP = 26, PO = 27, EC = 28, XO = 29, SP = 30,
                     DM = 31, EM = 33, GR = 34, SO = 35, ED = 37, CO = 39, AN = 40, ES = 41,
                     SF = 42, HE = 43, SE = 45, TR = 46;
}  // namespace col

// One option element: the record in job-table column `column`, element k.
struct OptionValue {
  int column, element;
  double value;
};

// The values of `a`, then those of `b`.
inline std::vector<OptionValue> plus(std::vector<OptionValue> a, const std::vector<OptionValue>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Personal pensions with n discrete contribution rates held as a state: the
// allocation probabilities of the three income regimes sum to 1 and every rate
// is positive.
inline std::vector<OptionValue> contribution_rate_state(int rates,
                                                        std::vector<OptionValue> extra = {}) {
  using namespace col;
  std::vector<OptionValue> v = {{MO, 26, 1}, {PO, 14, 1}, {PO, 51, double(rates)}, {PO, 159, 1},
                                {PO, 64, 100}, {PO, 70, 200}, {PO, 76, 300}};
  for (int regime = 0; regime < 3; ++regime)
    for (int j = 1; j <= rates; ++j) v.push_back({PO, 64 + 6 * regime + j, 1.0 / rates});
  for (int j = 1; j <= rates; ++j) v.push_back({PO, 51 + j, 0.01 * j});
  return plus(v, extra);
}

class RulesHarness {
 public:
  explicit RulesHarness(const JobWorkbook& wb = JobWorkbook())
      : run_(out_, in_, "/nonexistent"), job_(run_) {
    JobOptions& o = job_.options;
    o.JobParameterTable.resize(kJobTableRows, kJobTableColumns);
    for (int c = 1; c <= kJobTableColumns; ++c)
      for (int r = 1; r <= kJobTableRows; ++r) o.JobParameterTable(r, c) = wb.get(c, r);
    create_option_records(job_);
    JobSettings& s = job_.settings;
    s.innovations_from_base_files = wb.job_setting_value(4);
    s.innovations_from_simulation = wb.job_setting_value(5);
    s.start_from_cross_section = wb.job_setting_value(7);
    s.simulate_reference_cross_section = wb.job_setting_value(8);
    s.starting_record_count = wb.job_setting_value(9);
    s.reference_cross_section_year = wb.job_setting_value(10);
    s.grids_from_reference = wb.job_setting_value(11);
    s.CommsFlags[0] = 1;
  }

  Job& job() { return job_; }
  double& at(int column, int element) {
    for (const auto& entry : kOptionRecordColumns)
      if (entry.column == column) return (job_.options.*entry.record)(element);
    ADD_FAILURE() << "no record in column " << column;
    return no_record_;
  }
  void set(const std::vector<OptionValue>& values) {
    for (const auto& v : values) at(v.column, v.element) = v.value;
  }

  // Runs the rules; the lines of a stop, if one ends them, are returned.
  std::optional<std::vector<std::string>> apply_rules() {
    try {
      apply_option_rules(job_);
    } catch (const FatalStop& stop) {
      EXPECT_EQ(stop.prompt(), "press enter to exit");
      return stop.lines();
    }
    return std::nullopt;
  }

  std::vector<std::string> console_lines() const {
    std::vector<std::string> lines;
    std::istringstream text(out_.str());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  std::vector<int> codes() const {
    const auto c = job_.warnings.codes();
    return {c.begin(), c.end()};
  }

 private:
  std::ostringstream out_;
  std::istringstream in_;
  Run run_;
  Job job_;
  double no_record_ = 0.0;  // what at() hands back for a column no record holds
};

using Lines = std::vector<std::string>;

// A case of the rule table: options set on the quiet job, the console lines
// the rules write, the values they leave, the codes they log; or, for a stop,
// the lines the stop carries.
struct RuleCase {
  const char* name;
  std::vector<OptionValue> options;
  Lines lines;
  std::vector<OptionValue> after;
  std::vector<int> codes;
  Lines stop = {};
  void (*settings)(JobSettings&) = nullptr;  // run-wide settings of the case
};

// Every rule that speaks ends with the line of the places of its options in
// this project's job workbook (their exact text: OptionRules.PlacesInThis
// ProjectsWorkbook). The rule's own lines, without those, and whether each
// message was followed by one.
struct SpokenLines {
  Lines own;
  bool every_message_placed = true;
};
inline bool is_places_line(const std::string& line) {
  return line.rfind("in this project's job workbook: ", 0) == 0;
}
inline SpokenLines without_places(const Lines& lines) {
  SpokenLines spoken;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (is_places_line(lines[k])) {
      if (k == 0 || is_places_line(lines[k - 1])) spoken.every_message_placed = false;
      continue;
    }
    spoken.own.push_back(lines[k]);
  }
  if (!lines.empty() && !is_places_line(lines.back())) spoken.every_message_placed = false;
  return spoken;
}

inline void run_case(const RuleCase& c) {
  SCOPED_TRACE(c.name);
  RulesHarness h;
  h.set(c.options);
  if (c.settings) c.settings(h.job().settings);
  create_age_schedules(h.job());  // the ages of the case's life course
  const auto stop = h.apply_rules();
  const SpokenLines spoken = without_places(h.console_lines());
  EXPECT_EQ(spoken.own, c.lines);
  EXPECT_TRUE(spoken.every_message_placed);
  EXPECT_EQ(h.codes(), c.codes);
  if (c.stop.empty()) {
    EXPECT_FALSE(stop.has_value()) << (stop ? stop->front() : "");
  } else {
    ASSERT_TRUE(stop.has_value());
    const SpokenLines stopped = without_places(*stop);
    EXPECT_EQ(stopped.own, c.stop);
    // This project's own stops name the record and element in their text.
    const bool named = std::any_of(stop->begin(), stop->end(), [](const std::string& line) {
      return line.find(" element") != std::string::npos;
    });
    EXPECT_TRUE(stopped.every_message_placed || named);
  }
  for (const auto& v : c.after) EXPECT_EQ(h.at(v.column, v.element), v.value) << v.column << "/" << v.element;
}

