/*
 * Checks the option rules from the outside: each test sets a few values on a harness job, applies
 * the rules and compares what was written, which warning codes were logged and what the options
 * hold afterwards. Applying the rules yields a value when a rule stops the run, namely the lines
 * of that stop; otherwise the messages are found on the console. Most rules are covered by one
 * table of cases, while separate tests cover a job setting, the reset of the warning log and the
 * line of workbook places. The table cases depend on the harness job being quiet, which the first
 * test establishes.
 */
#include "jobs/option_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "jobs/option_rules_testing.h"

using namespace col;

namespace {


// Education modelled and consistent: adults explicit, two states, revised
// graduate parameters.
std::vector<OptionValue> education_on(std::vector<OptionValue> extra = {}) {
  // Explicit adults avoid the warning for education without them, and two states avoid the stop
  // for fewer than two. Cases rely on a value in `extra` winning over the one given here for the
  // same element: {ED, 1, 1} has to replace the 2 for the single-state case to stop.
  return plus({{MO, 62, 1}, {MO, 18, 1}, {ED, 1, 2}, {SF, 74, 1}}, extra);
}

}  // namespace

// The baseline for the rest: if the untouched harness job drew a message of its own, the exact
// comparisons of lines and codes in the other tests would fail for reasons unrelated to the rule
// they name.
TEST(OptionRules, QuietJobStaysQuiet) {
  RulesHarness h;
  EXPECT_FALSE(h.apply_rules().has_value());
  EXPECT_TRUE(h.console_lines().empty());
  EXPECT_EQ(h.job().warnings.warning_count(), 0);
  // The log has to exist even when no warning was raised, so an empty log can be told from one
  // that was never created.
  EXPECT_TRUE(h.job().warnings.allocated());
}

// A row gives a name, the options to set, the console lines expected, the option values expected
// afterwards, the warning codes in order and, for rules that end the run, the lines of the stop.
// Empty lists of lines and codes state that a change is silent, as when 9.98 is raised to 10. The
// lines are the rules' own texts; the line of places that follows them is compared in full in the
// tests further down. Rows follow the order of the rules, so a new rule's row belongs beside its
// neighbours.
TEST(OptionRules, SwitchRules) {
  // Many rows set extra options to keep other rules out of the way. The pension-margins row sets
  // PO 159 to 1 so that no annuity is implied, and the grid row selects ES 6 so that estimation is
  // not cancelled first. Six education states go with ED 2 at 2, since 6 - 2 = 4 passes the limit
  // on categories and reaches the stop. Other rows test order: 7 states with two levels requested
  // become 5 and then 2 + 1 = 3, logging 148 before 149, and training turns adults on in time for
  // part-time work to survive.
  const RuleCase cases[] = {
      {"CVs without base innovations", {{AN, 37, 1}},
       {"compensating variations require that the same innovations",
        "as the base population be used - CVs suppressed (AA70=0)"},
       {{AN, 37, 0}}, {104}},
      {"expectation nodes raised silently", {{XO, 15, 9.98}}, {}, {{XO, 15, 10}}, {}},
      {"expectation nodes within 0.01 stay", {{XO, 15, 9.995}}, {}, {{XO, 15, 9.995}}, {}},
      {"quasi-hyperbolic without short-run rates", {{MO, 49, 1}, {MO, 50, 0}},
       {"no quasi-hyperb disc. if short-run discount rates disabled",
        "quasi-hyperbolic discounting turned off (cell AA50 = 0)"},
       {{MO, 49, 0}}, {13}},
      {"more than two short-run rates", {{MO, 49, 1}, {MO, 50, 3}},
       {"code does not permit more than 2 short-run discnt rates",
        "number of short-run discount rates (cell AA51 = 2)"},
       {{MO, 49, 1}, {MO, 50, 2}}, {14}},
      {"endogenous pension without margins", {{MO, 26, 1}, {PO, 159, 1}, {PO, 11, 1}},
       {"if pension decision endogenous then must", "allow decision over some margin",
        "omit endogenous pension decision (cell AA35 = 0)"},
       {{PO, 11, 0}}, {18}},
      {"estimation without parameters", {{ES, 1, 1}},
       {"if estimation is called then some parameter", "subset must be selected",
        "omit estimation (cell BQ2 = 0)"},
       {{ES, 1, 0}}, {19}},
      {"equal personal-pension income limits", {{MO, 26, 1}, {PO, 32, 500}, {PO, 33, 500}},
       {"upper income limit for PP set less than", "lower income limit for PP",
        "omit Personal Pension (cell AA27 = 0)"},
       {{MO, 26, 0}}, {22}},
      {"endogenous pensions without personal pensions (0.1 threshold)",
       {{PO, 11, 0.2}, {PO, 12, 1}},
       {"endog. pensions only considered for Personal Pensions",
        "endog. pension contributions turned off (cell AQ12 = 0)"},
       {{PO, 11, 0}}, {4}},
      {"annuity implied", {{PO, 161, 0.02}},
       {"pension annuity implied by assumed model parameters",
        "pension annuity flag turned on (cell AQ157 = 1)"},
       {{PO, 156, 1}}, {11}},
      {"annuity not generated", {{PO, 156, 0.2}},
       {"pension annuity not generated", "pension annuity flag turned off (cell AQ157 = 0)"},
       {{PO, 156, 0}}, {1}},
      {"income disregard above the lower limit", {{PO, 29, 50}, {PO, 32, 10}},
       {"income disregard for PP set higher than", "lower income limit for PP",
        "set income disregard to lower limit (cell AS29 = AS12)"},
       {{PO, 29, 10}}, {23}},
      {"no saved output without a simulation", {{MO, 63, 1}},
       {"must have saved output if not projecting", "population, and not undertaking estimation",
        "flag for saved output turned on (AA64=0)"},
       {{MO, 63, 0}}, {42}},
      {"several grid slices in estimation", {{ES, 1, 1}, {ES, 6, 1}, {GR, 6, 3}},
       {"must have a single grid component to not save simulation",
        "output during estimation (BG7 = 1)"},
       {{GR, 6, 1}}, {28}},
      {"gamma near 1", {{MO, 1, 1.1}}, {"should consider setting gamma (cell Y2) to 1.0"},
       {{MO, 1, 1.1}}, {43}},
      {"gamma 0.15 or more away", {{MO, 1, 1.2}}, {}, {}, {}},
      {"gamma within 0.01", {{MO, 1, 1.005}}, {}, {}, {}},
      {"training without explicit adults", {{MO, 64, 1}, {WE, 1, 1}},
       {"only allow training if adults explicitily modelled",
        "adults included for analysis (AA19 = 1)"},
       {{MO, 18, 1}}, {44}},
      {"training 0.3 is below its 0.5 threshold", {{MO, 64, 0.3}}, {}, {{MO, 18, 0}}, {}},
      {"training switches adults on before the part-time rule",
       {{MO, 64, 1}, {WE, 1, 1}, {EM, 1, 1}, {EM, 2, 1}},
       {"only allow training if adults explicitily modelled",
        "adults included for analysis (AA19 = 1)"},
       {{MO, 18, 1}, {EM, 2, 1}}, {44}},
      {"part-time without explicit adults", {{EM, 1, 1}, {EM, 2, 1}},
       {"part-time employment only permitted when adults explicitly modelled",
        "part-time employment turned off (AA13 = 0)"},
       {{EM, 2, 0}}, {32}},
      {"education affects wage offers", {{ED, 3, 1}, {ED, 1, 2}, {MO, 18, 1}, {SF, 74, 1}},
       {"education can only affect prob of wage offer if education allowed",
        "for. Education turned on (cell Y63 = 1)"},
       {{MO, 62, 1}}, {45}},
      {"education without explicit adults", {{MO, 62, 1}, {ED, 1, 2}, {SF, 74, 1}},
       {"only allow education decision if adults explicitily modelled",
        "adults included for analysis (cell Y19 = 1)"},
       {{MO, 18, 1}}, {29}},
      {"children 0.3 without adults (0.1 threshold)", {{MO, 19, 0.3}},
       {"cannot model children explicitly without explicit adults",
        "turn off child variation (cell Y20 = 0)"},
       {{MO, 19, 0}}, {6}},
      {"more than 4 non-graduate categories", education_on({{ED, 1, 7}, {ED, 2, 1}, {SF, 91, 1}}),
       {"can only consider up to 4 non-graduate educational categories",
        "this condition imposed (BK2)"},
       {{ED, 1, 5}, {ED, 2, 1}}, {148}},
      {"categories then match the requested levels",
       education_on({{ED, 1, 7}, {ED, 2, 1}, {SF, 91, 1}, {ED, 10, 1}, {ED, 11, 1}, {ED, 13, 1}}),
       {"can only consider up to 4 non-graduate educational categories",
        "this condition imposed (BK2)",
        "number of education categories adjusted to match requested",
        "non-graduate education categories (BK2)"},
       {{ED, 1, 3}}, {148, 149}},
      {"education levels without education", {{ED, 10, 1}},
       {"parameters suggest that non-graduates distinguished by education",
        "level, but education in general suppressed",
        "differences between non-graduates suppressed (BK11=0)"},
       {{ED, 10, 0}}, {151}},
      {"levels requested without the switch are cleared silently", {{ED, 11, 1}, {ED, 14, 1}},
       {}, {{ED, 11, 0}, {ED, 14, 0}}, {}},
      {"levels switch without levels", education_on({{ED, 10, 1}}),
       {"parameters suggest that non-graduates distinguished by education",
        "level, but no non-graduate levels included for analysis",
        "this option suppressed (BK11=0)"},
       {{ED, 10, 0}}, {150}},
      {"one education state", education_on({{ED, 1, 1}}), {}, {}, {},
       {"it only makes sense to allow for heterogeneous education",
        "if there is more than 1 possible education state"}},
      {"fixed-term annuity without annuity", {{PO, 157, 1}},
       {"if no pension annuity selected, then fixed term", "annuity not possible (cell AQ158 = 0)"},
       {{PO, 157, 0}}, {46}},
      {"training without wage effect", {{MO, 64, 1}, {MO, 18, 1}},
       {"no point in including training unless training affects wages",
        "or training affects probability of wage offer", "training turned off (cell AA65 = 0)"},
       {{MO, 64, 0}}, {47}},
      {"training effect without training", {{WE, 1, 1}, {WE, 2, 1}, {WE, 3, 1}},
       {"only allow for an impact of training on individual specific",
        "wage effect if training allowed for",
        "impact of training on individual effect of wages turned off", "(cell AI4 = 0)"},
       {{WE, 3, 0}}, {48}},
      {"training effect without individual effect",
       {{WE, 1, 1}, {WE, 3, 1}, {MO, 64, 1}, {MO, 18, 1}},
       {"only allow for an impact of training on individual specific",
        "wage effect if individual specific effect allowed for",
        "individual effects turned off (cell AI4 = 0)"},
       {{WE, 3, 0}}, {49}},
      {"stand-alone analysis without saved output",
       {{MO, 29, 1}, {MO, 63, 1}, {SF, 4, 1}}, {}, {}, {},
       {"cannot run stand-alone analysis where model output is not saved",
        "amend model parameters"}},
      {"six education states", education_on({{ED, 1, 6}, {ED, 2, 2}}), {}, {}, {},
       {"cannot have more than 5 education states", "reset number of education states (cell BM2)"}},
      {"six contribution rates", contribution_rate_state(5, {{PO, 51, 6}}),
       {"maximum of 5 discrete PP contribution rates", "when contribution rate is a state variable",
        "number of contribution rates set to 5 (cell AS51 = 5)"},
       {{PO, 51, 5}}, {51}},
      {"a single contribution rate", {{PO, 14, 1}, {PO, 51, 1}},
       {"does not make sense to include a state", "in PP contribution rate, with only one",
        "point - omit this state (cell AQ50 = 0)"},
       {{PO, 14, 0}}, {52}},
      {"three rates in order pass", contribution_rate_state(3), {}, {}, {}},
      {"regime thresholds out of order", contribution_rate_state(2, {{PO, 70, 50}}), {}, {}, {},
       {"income threshold for probability regime 2", "must be greater than that of regime 1",
        "please respecify these, and start the model again", "Cells AQ71 relative to AQ65"}},
      {"regime 2 probabilities sum to 0.98",
       contribution_rate_state(3, {{PO, 71, 1.0 / 3 - 0.02}}), {}, {}, {},
       {"probabilities of allocation to discrete pension regimes",
        "must sum to 1 within probabilitie regimes",
        "please respecify these, and start the model again", "Cells AS66 to AS82"}},
      {"a non-contributory rate", contribution_rate_state(3, {{PO, 52, 0}}), {}, {}, {},
       {"model does not currently permit non-contributory",
        "personal pensions.  Please ensure that all personal",
        "pensions include a positive employee contribution", "Cells AS53 to AS57"}},
      {"separate wage offers without adults", {{EM, 3, 1}, {EM, 4, 1}},
       {"can only allow for separate wage offer", "of cohort member and their spouse when adults",
        "explicitly modelled (cell AA19 = 1)"},
       {{MO, 18, 1}}, {54}},
      {"part-time without labour decision", {{EM, 2, 1}, {MO, 18, 1}},
       {"part-time employment only permitted when labour decision endogenous",
        "part-time employment turned off (AA13 = 0)"},
       {{EM, 2, 0}}, {55}},
      {"more grid slices than ages, silently", {{GR, 6, 100}}, {}, {{GR, 6, 81}}, {}},
      {"reduced forms backward with a wage penalty",
       {{SF, 61, 1}, {SF, 5, 1}, {SF, 11, 1985}, {SF, 12, 11}, {EM, 1, 1}, {EM, 8, 1}},
       {"can only simulate decisions backward through time using reduced",
        "form regressions if timing of pension take-up not a decision",
        "variable and there is no wage penalty to a break in employment.",
        "These conditions imposed."},
       {{EM, 8, 0}, {PP, 44, 0}}, {139}},
  };
  // The rows do not build on each other: each expectation is written against the quiet job plus
  // that row's own options, so rows can be added or moved freely.
  for (const auto& c : cases) run_case(c);
}

// The innovation flags are fields of the job's settings and not elements of an option record, so
// this rule does not fit the table's rows and sets them directly.
TEST(OptionRules, InnovationsFromOneDirectory) {
  RulesHarness h;
  h.job().settings.innovations_from_base_files = 1;
  h.job().settings.innovations_from_simulation = 1;
  EXPECT_FALSE(h.apply_rules().has_value());
  // Compares the whole console output, including the closing line of places. A job setting is
  // named by its value number and settings.csv, without the column and row that an option record
  // would have.
  EXPECT_EQ(h.console_lines(), (std::vector<std::string>{
                                   "innovations only taken from a single directory",
                                   "default to root directory (cell E2 = 0)",
                                   "in this project's job workbook: job_settings value 5 "
                                   "(settings.csv)"}));
  EXPECT_EQ(h.codes(), std::vector<int>{2});
  // The base-files flag wins, so the simulation flag is the one that must be cleared.
  EXPECT_EQ(h.job().settings.innovations_from_simulation, 0);
}

// Guards against warnings carried over from an earlier load: codes already in the log must
// disappear, or the report would show them for a job that did not raise them.
TEST(OptionRules, EveryLoadStartsAnEmptyLog) {
  RulesHarness h;
  // Fills the log by hand with three codes, none of which the gamma value set below raises, so any
  // survivor would show up in the final comparison.
  h.job().warnings.create();
  for (int code : {1, 2, 3}) h.job().warnings.append_warning(code);
  // Gamma 1.1 lies between 0.01 and 0.15 away from 1, which raises exactly one warning, 43.
  // Finding that code alone proves both that the old entries went and that new ones are still
  // logged.
  h.set({{MO, 1, 1.1}});
  h.apply_rules();
  EXPECT_EQ(h.codes(), std::vector<int>{43});
}

// The rules' own texts quote cells of another workbook layout; the line after
// them gives the record, element, column and sheet row in this project's.
TEST(OptionRules, PlacesInThisProjectsWorkbook) {
  // The rows cover two warnings and a stop, and both forms of place: a single element and a run of
  // elements. In the last one two rates are in use and regime 1 sums to 0.5 + 0.4 = 0.9, so the
  // run stops on elements 65 to 66. The sheet row is the element plus one, hence rows 66 to 67.
  // The cell named in the rule's own text differs from that place, which is why both are checked.
  const struct {
    const char* name;
    std::vector<OptionValue> options;
    std::string quoted;  // the rule's own line that quotes a cell
    std::string places;
  } cases[] = {
      {"highest birth year too early (BU11)",
       {{SF, 3, 2015}, {SF, 4, 40}, {MO, 6, 20}, {SF, 10, 1990}, {SF, 11, 1950}, {SF, 12, 3}},
       "cohorts in the projected time horizon. Consider increasing cell (BU11)",
       "in this project's job workbook: SimulationFrameOptions element 10 (job_table.csv column "
       "42, row 11)"},
      {"quasi-hyperbolic without short-run rates (AA50)",
       {{MO, 49, 1}, {MO, 50, 0}},
       "quasi-hyperbolic discounting turned off (cell AA50 = 0)",
       "in this project's job workbook: ModelOptions element 49 (job_table.csv column 18, row "
       "50)"},
      {"regime probabilities not summing to 1 (AS66 to AS82)",
       {{MO, 26, 1}, {PO, 14, 1}, {PO, 51, 2}, {PO, 52, 0.05}, {PO, 53, 0.1}, {PO, 64, 0},
        {PO, 70, 100}, {PO, 76, 200}, {PO, 65, 0.5}, {PO, 66, 0.4}, {PO, 71, 1}, {PO, 77, 1}},
       "Cells AS66 to AS82",
       "in this project's job workbook: PensionOptions elements 65 to 66 (job_table.csv column "
       "27, rows 66 to 67)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RulesHarness h;
    h.set(c.options);
    create_age_schedules(h.job());
    // A stop hands its lines back instead of writing them to the console, so the text to search
    // comes from whichever of the two applies to the row.
    const auto stop = h.apply_rules();
    const std::vector<std::string> lines = stop ? *stop : h.console_lines();
    // Searches for the quoted line rather than assuming a position, so a row still works when
    // other rules write lines before it.
    const auto quoted = std::find(lines.begin(), lines.end(), c.quoted);
    // These two are ASSERT checks because the comparison below dereferences the line after the
    // match; continuing without a match, or with the match on the last line, would read past the
    // end of the vector.
    ASSERT_NE(quoted, lines.end());
    ASSERT_NE(quoted + 1, lines.end());
    // The places must come directly after the rule's own last line, since a reader pairs the two
    // by position.
    EXPECT_EQ(*(quoted + 1), c.places);
  }
}
