/*
 * Checks the option rules through tables of small jobs, each meant to set off one rule or a known
 * chain of them. A row gives the options to change, then the console lines, option values and
 * warning codes expected, and for some rows the text of a fatal stop or a change to the job
 * settings. run_case works through each row, and the last test drives the harness directly. Since
 * all rules run on every job, many rows set extra options just to keep other rules quiet, and
 * these must be kept when a row is edited.
 */
#include <gtest/gtest.h>

#include "jobs/option_rules_testing.h"

using namespace col;

namespace {

// All seven age elements of a pension-age schedule set to one age.
std::vector<OptionValue> schedule_ages(int base, double age, std::vector<OptionValue> extra = {}) {
  // These are the seven offsets that schedule_age_element can return, so the schedule gives the
  // same age in every year whatever its rule years are. The offsets left out hold the rule years
  // and are not touched.
  std::vector<OptionValue> v;
  for (int offset : {0, 3, 5, 7, 10, 12, 14}) v.push_back({PP, base + offset, age});
  return plus(v, extra);
}

// Birth years that leave room for a backward projection of the cross-section.
std::vector<OptionValue> backward(double periods, std::vector<OptionValue> extra = {}) {
  // With the youngest cohort born in 1995, going back to 1925 gives 71 birth years. Having 71
  // cohorts makes 70 gaps of one year each, so none of the rules on cohort counts or gaps adds a
  // code to a projection test.
  return plus({{SF, 5, periods}, {SF, 11, 1925}, {SF, 12, 71}}, extra);
}


const Lines kRaiseForcedRetirement = {"age of forced retirement must be at least as high as SPA.",
                                      "This condition enforced (Y6)"};

}  // namespace

// Covers the year loop of the schedules. Where a schedule's rule years are left at zero, the loop
// uses offset 7 in year -1 and offset 14 from year 0 on, so the rows expect repairs in elements
// such as 139 and 146. Element 132, at offset 0, is not consulted and keeps its 64.
TEST(OptionRules, PensionAgeSchedules) {
  // In the first row, forced retirement at 60 is raised to 64 for a state pension age of 65 and to
  // 65 for 66, yet code 5 appears once. In the wage discontinuity row, 72 is first compared with
  // retirement at 70, giving code 96, and only then lowered to 66, giving code 189; the thresholds
  // of 67 and 68 stay in increasing order above it, so codes 192 and 193 do not appear. The
  // roll-up row keeps the age of 71 set by code 194 although code 99 then drops the roll-up.
  const RuleCase cases[] = {
      {"state pension age 65 before 2010 and 66 from 2010",
       {{PP, 76, 2010}, {PP, 77, 65}, {PP, 83, 2010}, {MO, 5, 60}}, kRaiseForcedRetirement,
       {{MO, 5, 65}}, {5}},
      {"latest pension age below the state pension age", schedule_ages(132, 64),
       {"WARNING: latest age to take pension must be greater than",
        "or equal to latest SPA. This condition enforced (AO133:AO147)"},
       {{PP, 139, 66}, {PP, 146, 66}, {PP, 132, 64}}, {188}},
      {"wage discontinuity after forced retirement",
       schedule_ages(87, 72, schedule_ages(102, 67, schedule_ages(117, 68, {{EM, 8, 1}, {EM, 1, 1}}))),
       {"age of wage dis-continuity in respect of non-employment must be less",
        "than age of forced retirement - this option omitted (BC9=0)",
        "WARNING: earliest age to take pension must be less than",
        "or equal to earliest SPA. This condition enforced (AO88:AO102)"},
       {{EM, 8, 0}, {PP, 94, 66}, {PP, 101, 66}}, {96, 189}},
      {"flexible timing with no room between the ages",
       schedule_ages(87, 66, schedule_ages(132, 66, schedule_ages(102, 67, schedule_ages(117, 68, {{PP, 44, 1}})))),
       {"WARNING: flexible timing over pension receipt only possible",
        "where maximum age exceeds minimum age of receipt", "This option suppressed (AO45=0)."},
       {{PP, 44, 0}}, {190}},
      {"latest pension age beyond employment", {{PP, 44, 1}, {MO, 26, 1}, {PO, 159, 1}},
       {"WARNING: maximum age of employment must be greater than or equal to maximum",
        "age of pension receipt minus 1. This condition enforced (AO133:AO147)"},
       {{PP, 139, 71}, {PP, 146, 71}, {PP, 44, 1}}, {191}},
      {"regime 2 threshold below the earliest age", schedule_ages(102, 50),
       {"WARNING: age thresholds for retirement must be in increasing order",
        "This condition enforced for regime 2 (AO103:AO117)"},
       {{PP, 109, 56}, {PP, 116, 56}}, {192}},
      {"regime 3 threshold below regime 2", schedule_ages(117, 60),
       {"WARNING: age thresholds for retirement must be in increasing order",
        "This condition enforced for regime 3 (AO118:AO132)"},
       {{PP, 124, 61}, {PP, 131, 61}}, {193}},
      {"rolled-up wage penalty needs latest age at forced retirement plus one", {{EM, 12, 1}},
       {"WARNING: if wage-penalty and pension receipt axes rolled together",
        "then require the maximum age of pension receipt to be set equal to",
        "the maximum age of employment plus 1", "This condition enforced (AO133:AO147)",
        "both wage penalty and flexible retirement must be allowed for if these",
        "are to be rolled into a single characteristic. This option suppressed", "(BC13=0)"},
       {{PP, 146, 71}, {EM, 12, 0}}, {194, 99}},
      {"a rule year beyond any calendar", {{PP, 83, 1e12}}, {}, {}, {},
       {"the pension-age schedules in PolicyParameters (elements 70 to 146) give rule years from "
        "0 to 1e+12,",
        "calendar years were expected; please check the job file"}},
  };
  for (const auto& c : cases) run_case(c);
}

// Covers the cohort count, the division into whole years, the cap on births and the horizon check.
// The two rows with a start year of 2040 fix the order of the rules: the horizon is judged only
// after the start year has been reset to 2015, so code 75 is absent from the first and comes after
// code 116 in the second.
TEST(OptionRules, BirthCohorts) {
  // The 25 in element 6 of MO keeps the horizon rule quiet: with a start in 2015 and no forward
  // periods the limit is 2015 - 25 = 1990, which equals the highest birth year and so is not too
  // early.
  const std::vector<OptionValue> years = {{SF, 10, 1990}, {SF, 11, 1950}, {MO, 6, 25}};
  // For 4 cohorts the span grows from 40 to 42 years before 3 gaps divide it, hence 1948. One
  // cohort becomes two, whose single gap needs no further change. With 1.55 cohorts, code 82 is
  // logged before the stop, and the message still quotes 1950 although the year has been lowered.
  // In the row with huge years the gap is 3000000000, too large for a 32-bit int, and one lowering
  // makes the span exactly twice that. With 50 child groups, group 48 leads to element 102 of a
  // record of 100.
  const RuleCase cases[] = {
      {"41 cohorts over 41 birth years", plus(years, {{SF, 12, 41}}), {}, {{SF, 12, 41}}, {}},
      {"50 cohorts over 41 birth years", plus(years, {{SF, 12, 50}}),
       {"cannot have more cohorts than years of birth",
        "number of cohorts reduced to match years of birth"},
       {{SF, 12, 41}, {SF, 11, 1950}}, {80}},
      {"4 cohorts: gaps of 40/3 years", plus(years, {{SF, 12, 4}}),
       {"division between birth cohorts must be in whole years",
        "birth year of oldest cohort adjusted down to satisfy constraint"},
       {{SF, 11, 1948}}, {82}},
      {"one cohort over different birth years", plus(years, {{SF, 12, 1}}),
       {"must have at least two birth cohorts if the max and", "min years of birth are not the same"},
       {{SF, 12, 2}, {SF, 11, 1950}}, {81}},
      {"a fractional cohort count never divides", plus(years, {{SF, 12, 1.55}}),
       {"division between birth cohorts must be in whole years",
        "birth year of oldest cohort adjusted down to satisfy constraint"},
       {}, {82},
       {"birth years 1950 to 1990 (SimulationFrameOptions elements 11 and 10)",
        "cannot be divided into 1.55 birth cohorts (element 12) in whole years",
        "please check the job file"}},
      {"birth years billions apart: one lowering divides them",
       {{SF, 10, 5999999999}, {SF, 11, 0}, {SF, 12, 3000000001}, {MO, 6, 25}},
       {"division between birth cohorts must be in whole years",
        "birth year of oldest cohort adjusted down to satisfy constraint"},
       {{SF, 11, -1}}, {82}},
      {"birth years in reverse order", {{SF, 10, 1950}, {SF, 11, 1990}, {SF, 12, 1}}, {}, {}, {},
       {"the highest birth year 1950 (SimulationFrameOptions element 10) is below the lowest, "
        "1990 (element 11),",
        "so no birth cohort can be formed; please check the job file"}},
      {"highest birth year too early", {{SF, 10, 1990}, {SF, 11, 1990}},
       {"highest birth year set for cohorts is too early to cover all potential",
        "cohorts in the projected time horizon. Consider increasing cell (BU11)"},
       {{SF, 10, 1990}}, {75}},
      // The start year is the cross-section's (2015) by a later rule: a
      // start of 2040 asked for does not make the youngest cohort too early.
      {"a start year the cross-section resets: no cohort warning", {{SF, 3, 2040}},
       {"starting year for simulation set to year for reference", "cross-section data (BQ4=E26)"},
       {{SF, 3, 2015}, {SF, 10, 1995}}, {116}},
      {"a start year the cross-section resets, a horizon beyond the youngest cohort",
       {{SF, 3, 2040}, {SF, 4, 10}},
       {"starting year for simulation set to year for reference", "cross-section data (BQ4=E26)",
        "highest birth year set for cohorts is too early to cover all potential",
        "cohorts in the projected time horizon. Consider increasing cell (BU11)"},
       {{SF, 3, 2015}, {SF, 10, 1995}}, {116, 75}},
      {"simulate the reference cross-section", {}, {}, {}, {},
       {"option to simulate reference population cross-section not currently available",
        "please contact TOVEK for support"},
       [](JobSettings& s) { s.simulate_reference_cross_section = 1; }},
      {"births per period capped at 4 for every group, one code",
       {{MO, 19, 1}, {MO, 18, 1}, {SF, 93, 1}, {DM, 6, 19}, {DM, 7, 3}, {DM, 8, 5}, {DM, 10, 3},
        {DM, 12, 6}},
       {"maximum number of births in any one birth period is limited to 4",
        "this is imposed on the model parameters assumed"},
       {{DM, 8, 4}, {DM, 10, 3}, {DM, 12, 4}}, {83}},
      {"child groups beyond the record stop, never read past it",
       {{MO, 19, 1}, {MO, 18, 1}, {SF, 93, 1}, {DM, 6, 19}, {DM, 7, 50}}, {}, {}, {},
       {"element 102 of DemographicOptions is read, but the record has 100 elements",
        "please check the job file"}},
  };
  for (const auto& c : cases) run_case(c);
}

// Covers conflicts between wage equations, education, training and backward projection. Several
// rows also show that a switch cleared by one rule does not set off a later one: participation tax
// rates dropped under code 86 do not log code 113 as well, although employment is not endogenous
// in that row.
TEST(OptionRules, WagesEducationAndProjections) {
  // The row with no periods sets element 6 of MO to 21, so that after the added period the horizon
  // is 2015 + 1 - 21 = 1995, just within the youngest cohort. The training row gives WE 1 the
  // value 0.5, which is not above the 0.5 threshold and so does not trigger the stop for estimated
  // wages. Decision costs need PO 12 to get past code 74, and once code 94 has cleared them code
  // 108 stays silent. The flexible timing row uses a latest pension age of 71, one year after
  // retirement at 70, to avoid code 191.
  const RuleCase cases[] = {
      {"dynamic employment with estimated wages", {{EM, 22, 1}, {WE, 1, 1}},
       {"cannot use dynamic employment options with estimated wage equations",
        "estimated wage equations suppressed"},
       {{WE, 1, 0}, {W2, 1, 0}}, {84}},
      {"dynamic employment with part-time", {{EM, 22, 1}, {EM, 2, 1}, {EM, 1, 1}, {MO, 18, 1}},
       {"cannot use dynamic employment options with part-time employment flag",
        "part-time employment flag suppressed (BC3=0)"},
       {{EM, 2, 0}}, {85}},
      {"participation tax rates with estimated wages", {{WE, 1, 1}, {MO, 60, 1}},
       {"cannot calculate participation tax rates when wages generated by",
        "estimatable wage equation 2; ptrs suppressed (Y61=0)"},
       {{MO, 60, 0}}, {86}},
      {"students without education", {{ED, 6, 1}},
       {"can only allow for students at entry to simulation when there is",
        "some heterogeneity in education status; this option suppressed (BK7=0)"},
       {{ED, 6, 0}}, {87}},
      {"students with estimated wages",
       {{MO, 62, 1}, {MO, 18, 1}, {ED, 1, 2}, {SF, 74, 1}, {ED, 6, 1}, {W2, 1, 1}},
       {"only allow university students at sample entry with non-estimated wage equation",
        "this option suppressed (BK7=0)"},
       {{ED, 6, 0}}, {89}},
      {"a simulation of no periods", {{MO, 28, 1}, {MO, 29, 1}, {MO, 6, 21}},
       {"need to simulate population forward or back at least one period",
        "population simulated forward 1 period (BQ5=1)"},
       {{SF, 4, 1}}, {92}},
      {"training with a backward projection", backward(1, {{MO, 64, 1}, {WE, 1, 0.5}, {MO, 18, 1}}),
       {"cannot allow for endogenous training later in life and project",
        "population backward through time - training turned off (Y65=0)"},
       {{MO, 64, 0}}, {93}},
      {"estimated wages backward", backward(1, {{WE, 1, 1}}), {}, {}, {},
       {"estimated wage equation 2 not currently supported for backward",
        "population projections - please deselect this option and restart"}},
      {"decision costs backward",
       backward(1, {{PO, 20, 1}, {PO, 11, 1}, {PO, 12, 1}, {MO, 26, 1}, {PO, 159, 1}}),
       {"decision costs in relation to participation in personal",
        "pensions cannot included in backward projections of population",
        "this option turned off (AQ21=0)"},
       {{PO, 20, 0}}, {94}},
      {"flexible pension timing and wage penalty backward",
       backward(1, schedule_ages(132, 71, {{PP, 44, 1}, {EM, 8, 1}, {EM, 1, 1}, {MO, 26, 1},
                                           {PO, 159, 1}})),
       {}, {}, {},
       {"cannot allow for endogenous decision over timing of pension receipt and",
        "wage penalties when simulating population backward, unless these states",
        "are combined. Please revise model parameters and re-start the model."}},
      {"limited analysis ages reversed", {{MO, 23, 1}, {MO, 24, 60}, {MO, 25, 70}}, {}, {}, {},
       {"upper age must be greater than or equal to lower age for limited analysis",
        "please exit and reset ages for analysis"}},
  };
  for (const auto& c : cases) run_case(c);
}

// Covers the combined wage penalty and pension state, self-employment, annuities and pension
// types. The rows for PO 20 fix the order of the rules that can clear it: on its own it ends at
// code 74, and with PO 12 also set it passes that rule and is caught by code 108.
TEST(OptionRules, PenaltyRollUpSelfEmploymentAndPensionTypes) {
  // Retirement at 74 in the roll-up rows matches a latest pension age of 75, so code 194 is not
  // logged. Rows that keep both the roll-up and flexible timing also set EM 1, without which code
  // 107 would clear the penalty and code 111 the timing. The row with 16 cohorts starts in 1980,
  // so that 15 gaps cover the 15 years to 1995 exactly and the stop on return expectations is the
  // first thing reported. The two rows on shares lie on either side of the 1e-7 tolerance, with
  // the excess placed in the first share of the second income band.
  const RuleCase cases[] = {
      {"roll-up without a wage penalty", {{EM, 12, 1}, {MO, 5, 74}},
       {"both wage penalty and flexible retirement must be allowed for if these",
        "are to be rolled into a single characteristic. This option suppressed", "(BC13=0)"},
       {{EM, 12, 0}}, {99}},
      {"roll-up needs non-employment at take-up",
       {{EM, 12, 1}, {EM, 8, 1}, {EM, 1, 1}, {PP, 44, 1}, {MO, 26, 1}, {PO, 159, 1}, {MO, 5, 74}},
       {"if roll wage penalty and flexible timing of retirement into a single",
        "state, then require non-employment at time of pension take-up", "(AO46=1)"},
       {{PP, 45, 1}, {EM, 12, 1}}, {100}},
      {"roll-up with a lower bound on pension income",
       {{EM, 12, 1}, {EM, 8, 1}, {EM, 1, 1}, {PP, 44, 1}, {MO, 26, 1}, {PO, 159, 1}, {MO, 5, 74},
        {PP, 49, 0.5}, {PP, 45, 1}},
       {"can only roll wage-penalty with pension receipt if",
        "no lower bound imposed on associated pension income",
        "aggregation of these two states suppressed (BC13=0)"},
       {{EM, 12, 0}}, {63}},
      {"self-employed with estimated wages", {{SE, 1, 1}, {WE, 1, 1}},
       {"cannot model self-employed with estimated wage equations",
        "self-employed suppressed - (BW1=0)"},
       {{SE, 1, 0}}, {103}},
      {"self-employed pensions without private pensions", {{SE, 1, 1}, {SE, 2, 1}, {SF, 76, 1}},
       {"cannot model private pension contribution for self-employed",
        "unless private pensions included for analyis - (BW3=0)"},
       {{SE, 2, 0}}, {105}},
      {"pension timing without pension wealth", schedule_ages(132, 71, {{PP, 44, 1}}),
       {"no point in modelling timing of access to pension wealth unless some form of",
        "pension wealth included for analysis - (AO45=0)"},
       {{PP, 44, 0}}, {106}},
      {"wage discontinuity without labour decision", {{EM, 8, 1}},
       {"only consider employment discontinuity if employment",
        "decisions endogenous - supress discontinuity here"},
       {{EM, 8, 0}, {EM, 12, 0}}, {107}},
      {"variable return expectations with 16 cohorts",
       {{XO, 34, 1}, {SF, 11, 1980}, {SF, 12, 16}}, {}, {}, {},
       {"if want to allow for variable expectations over returns then need",
        "to assume fewer than 15 birth cohorts, or alter model structure"}},
      {"life annuity with inheritance", {{PO, 19, 1}},
       {"life annuity cannot pay benefits to decendents",
        "pension annuity provides no inheritance (AS35=0)"},
       {{PO, 19, 0}}, {64}},
      {"decision costs without decisions", {{PO, 20, 1}},
       {"no-point in modelling decision costs in pensions",
        "when no decisions are taken into account", "this option suppressed (AQ21=0)"},
       {{PO, 20, 0}}, {74}},
      {"default options need several private pensions", {{PO, 20, 1}, {PO, 12, 1}},
       {"the possibility of modelling default options for pension participation",
        "is currently only programmed for case where multiple private pensions are",
        "considered for analysis.  This option suppressed (AQ21=0)"},
       {{PO, 20, 0}}, {108}},
      {"pension types summing to 1 + 5e-8 pass",
       contribution_rate_state(3, {{PO, 71, 1.0 / 3 + 5e-8}}), {}, {}, {}},
      {"pension types summing to 1 + 1e-6 stop here, not before",
       contribution_rate_state(3, {{PO, 71, 1.0 / 3 + 1e-6}}), {}, {}, {},
       {"the probabilities for allocation to alternative private pension types",
        "do not sum to 1.0 within all income bands.  Please amend these probabilities",
        "and restart the model."}},
      {"demographic test away from the cross-section", {{AN, 48, 2}}, {}, {}, {},
       {"analysis of demographic routines in population generation module",
        "designed to run from population cross-section.  Please respecify",
        "base job settings, and restart the analysis"},
       [](JobSettings& s) {
         // Any value other than 1 sets off the stop once AN 48 is above 1.5.
         s.start_from_cross_section = 0;
         s.innovations_from_base_files = 1;
       }},
  };
  for (const auto& c : cases) run_case(c);
}

// Checks the limits for the single adult's grid point on both pension axes. The lists of codes are
// empty because these adjustments are printed without being logged.
TEST(OptionRules, PensionAxisGridPoints) {
  // The private pension axis is examined only when MO 26, GR 11 and PO 17 are all on; the
  // occupational rows below need none of them.
  const std::vector<OptionValue> axis = {{MO, 26, 1}, {PO, 159, 1}, {GR, 11, 1}, {PO, 17, 1}};
  const Lines within = {"grid point for maximum private pension of single adult adjusted so",
                        "that it is within grid bounds - cell BE13 adjusted"};
  const Lines above = {"grid point for maximum private pension of single adult adjusted so",
                       "that it is above the mid-point of couples private pension grid points"};
  const Lines more_points = {"need to increase number of grid points for private pensions to",
                             "accommodate per adult maximum on log scale"};
  // Raising 2 points to 3 moves the midpoint as well, so both messages are expected, in this
  // order. The midpoint of 3 points is 1, and the single adult's point is then placed at 2.
  Lines more_then_above = more_points;
  more_then_above.insert(more_then_above.end(), above.begin(), above.end());
  // With 9 points the midpoint is 4 and the upper fallback is the whole part of 6.3. So 9 falls to
  // 6, 3 rises to 5, and 5 is already inside the limits and must stay unchanged with nothing
  // printed. The last row expects the occupational point to rise in the same way but with no
  // console line.
  const RuleCase cases[] = {
      {"9 points: 9 becomes 6", plus(axis, {{SP, 21, 9}, {GR, 12, 9}}), within, {{GR, 12, 6}}, {}},
      {"9 points: 3 becomes 5", plus(axis, {{SP, 21, 9}, {GR, 12, 3}}), above, {{GR, 12, 5}}, {}},
      {"9 points: 5 stays", plus(axis, {{SP, 21, 9}, {GR, 12, 5}}), {}, {{GR, 12, 5}}, {}},
      {"2 points become 3", plus(axis, {{SP, 21, 2}}), more_then_above,
       {{SP, 21, 3}, {SP, 22, 3}, {GR, 12, 2}}, {}},
      {"occupational axis: 9 becomes 6", {{SP, 23, 9}, {GR, 15, 9}},
       {"grid point for maximum occupational pension of single adult adjusted so",
        "that it is within grid bounds - cell BE16 adjusted"},
       {{GR, 15, 6}}, {}},
      {"occupational axis: 3 becomes 5 silently", {{SP, 23, 9}, {GR, 15, 3}}, {}, {{GR, 15, 5}}, {}},
  };
  for (const auto& c : cases) run_case(c);
}

// Covers the features that depend on a personal pension or on endogenous employment. These rules
// run at the end of their group, so each row has to pass the earlier ones without a repair that
// would clear the switch under test.
TEST(OptionRules, EmploymentDependentFeatures) {
  // The first row sets only PO 6 but expects PO 6 and PO 7 both to be zero, as the rule clears the
  // pair. The second sets MO 11 so that a pension is available and the job gets past code 109 to
  // code 110. In the third, MO 26 avoids code 106 and the latest age of 71 avoids code 191,
  // leaving code 111 to clear the timing. The last leaves the wage equations off, since code 86
  // would otherwise clear MO 60 first.
  const RuleCase cases[] = {
      {"CP2 in simulation without personal pensions", {{PO, 6, 1}},
       {"need a personal pension to be available if include CP2 in simulation but not",
        "state space. CP2 pension omitted from analysis (AQ7,AQ8=0)"},
       {{PO, 6, 0}, {PO, 7, 0}}, {109}},
      {"CP2 in analysis and in simulation", {{PO, 7, 1}, {PO, 23, 1}, {MO, 11, 1}, {PO, 160, 1}},
       {"if CP2 pension included in analysis, then not appropriate to indicate",
        "separate inclusion in simulation. This option suppressed (AQ7,AQ8=0)"},
       {{PO, 6, 0}, {PO, 7, 0}}, {110}},
      {"pension contingent on not working without labour decision",
       schedule_ages(132, 71, {{PP, 44, 1}, {PP, 45, 1}, {MO, 26, 1}, {PO, 159, 1}}),
       {"only make receipt of pension contingent on non-labour supply if",
        "employment endogenous flexible timing of pension receipt suppressed"},
       {{PP, 44, 0}}, {111}},
      {"participation tax rates without labour decision", {{MO, 60, 1}},
       {"only consider participation tax rates if employment endogenous",
        "participation tax rates suppressed"},
       {{MO, 60, 0}}, {113}},
  };
  for (const auto& c : cases) run_case(c);
}

// Uses the harness directly because the result to check is a job setting, whereas the table rows
// list expected option values.
TEST(OptionRules, MinimumWageIsRestoredForTheSimulation) {
  RulesHarness h;
  h.set({{EM, 5, 1}});
  // An empty result means the rules finished without a fatal stop.
  EXPECT_FALSE(h.apply_rules().has_value());
  // The workbook place that warn prints after the rule's own lines is kept out of the comparison.
  EXPECT_EQ(without_places(h.console_lines()).own,
            (Lines{"only consider minimum wage rate if employment endogenous",
                   "minimum wage rate suppressed"}));
  EXPECT_EQ(h.codes(), std::vector<int>{112});
  EXPECT_EQ(h.at(EM, 5), 0);
  // The switch itself is now zero, so this setting is what carries the request for a minimum wage
  // onward.
  EXPECT_EQ(h.job().settings.restore_minimum_wage, 1);
}
