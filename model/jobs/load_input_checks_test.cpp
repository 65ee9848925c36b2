/*
 * Runs report_empty_compensating_variations over a table of option settings and compares the whole
 * console text with what each case expects. The population is taken to hold 2015 to 2024
 * throughout, so the cases differ in the comparison-job settings, the kind of window and whether
 * variations are asked for. A change to the wording in load_input_checks.cpp needs the same change
 * in the strings here.
 */
#include "jobs/load_input_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "testing/test_job.h"

namespace {

// Compensating variations that would be 0 at every age are said at load,
// naming the settings; a job that would value units says nothing.
TEST(CompensatingVariationNotes, VariationsThatWouldBeZeroAreSaidNamingTheSetting) {
  const std::string by_comparison_jobs =
      "AnalysisOptions element 37 asks for compensating variations, which a simulate-only job (ModelOptions element "
      "40) values with its comparison jobs,\n";
  // The note is cut in two around the year, so that each case can put its own first bound between
  // the halves.
  const std::string bounds_note = by_comparison_jobs +
      "but with comparison_job_count 0 (settings.csv) only the years before the first of comparison_job_bounds, ";
  const std::string none_held = ", are valued, and the population holds 2015 to 2024: no unit is valued, and the "
                                "variations are 0\n";
  const std::string cohort_note =
      "AnalysisOptions element 37: in a cohort window (element 36 below 0.5) the compensating variations value the "
      "units born in 1960 (element 38),\n"
      "and an age with 50 or fewer of them is left at 0 (the console names those ages after the analysis)\n";
  const struct {
    const char* job;
    double comparison_jobs;  // ModelOptions element 40
    int count;
    std::array<int, 4> bounds;
    double cross_sections;  // AnalysisOptions element 36
    bool asked = true;      // elements 34, 35 and 37 on
    std::string said;
  } cases[] = {
      {"comparison jobs with the bounds left at 0", 1, 0, {0, 0, 0, 0}, 1, true,
       bounds_note + "0" + none_held},
      {"comparison jobs ending before the years held", 1, 0, {2015, 0, 0, 0}, 1, true,
       bounds_note + "2015" + none_held},
      {"comparison jobs valuing 2015", 1, 0, {2016, 0, 0, 0}, 1, true, ""},
      {"two comparison jobs with the bounds at 0 (the second values every year)", 1, 1, {0, 0, 0, 0}, 1, true, ""},
      {"a comparison job count below 0", 1, -1, {0, 0, 0, 0}, 1, true,
       by_comparison_jobs +
           "but comparison_job_count (settings.csv) is -1: no comparison job values a unit, and the variations are "
           "0\n"},
      {"not a simulate-only job: the bounds are not read", 0, 0, {0, 0, 0, 0}, 1, true, ""},
      {"a cohort window", 0, 0, {0, 0, 0, 0}, 0, true, cohort_note},
      {"a cohort window with the bounds left at 0", 1, 0, {0, 0, 0, 0}, 0, true,
       bounds_note + "0" + none_held +
           cohort_note},
      {"a cohort window without compensating variations", 0, 0, {0, 0, 0, 0}, 0, false, ""},
  };
  for (const auto& c : cases) {
    // A fresh job for each case keeps the console text of one out of the next.
    TestJob t;
    t.options().ModelOptions(40) = c.comparison_jobs;
    t.job.settings.comparison_job_count = c.count;
    t.job.settings.comparison_job_bounds = c.bounds;
    OptionRecord& ao = t.options().AnalysisOptions;
    ao(34) = 1;
    ao(35) = 1;
    // Only element 37 follows asked; 34 and 35 stay on, so the silence of the last case comes from
    // 37 alone.
    ao(37) = c.asked ? 1 : 0;
    ao(36) = c.cross_sections;
    // A cohort window reads element 38 as a birth year, hence 1960, the year named in cohort_note;
    // for cross-sections it is a calendar year within those held.
    ao(38) = c.cross_sections > 0.5 ? 2020 : 1960;
    ao(39) = ao(38);
    report_empty_compensating_variations(t.job, 2015, 2024);
    // Comparing the full text also fixes the order, with the comparison-job note before the cohort
    // note, and makes an empty string mean that nothing was printed.
    EXPECT_EQ(t.out.str(), c.said) << c.job;
  }
}

}  // namespace
