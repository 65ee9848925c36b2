/*
 * Runs the option rules on small job setups and checks the messages, warning codes, changed
 * options and stops that result. Four tests send tables of cases through run_case. A case lists
 * the options to set, the expected messages, the option values afterwards and the codes, then,
 * where needed, the stop text and a function that alters the job settings. The last two tests fill
 * a workbook and use the harness directly, because they look at the age schedules and at a stop
 * raised while these are rebuilt. Many cases set neighbouring options just to keep other rules
 * quiet.
 */
#include <gtest/gtest.h>

#include "jobs/option_rules_testing.h"

using namespace col;

namespace {

// Private pensions with an endogenous decision and employer matching asked for.
const std::vector<OptionValue> kMatching = {{MO, 26, 1}, {PO, 159, 1}, {PO, 11, 1}, {PO, 12, 1},
                                            {PO, 144, 1}};
// Room for a backward projection: birth years from 1925, one cohort a year.
const std::vector<OptionValue> kBackRoom = {{SF, 11, 1925}, {SF, 12, 71}};

// Moves a case away from the default cross-section start, for rules that behave differently when
// the population was simulated earlier.
void from_saved_population(JobSettings& s) {
  s.start_from_cross_section = 0;
  // Stored innovations are needed as well, because a job with neither a cross-section start nor
  // stored innovations is stopped by a rule of its own.
  s.innovations_from_base_files = 1;
}

}  // namespace

// The two cases with a start year of 2014 form a pair: the cross-section start moves it to 2015,
// the saved population keeps it. The second one also passes the cohort limit silently. The first
// cohort, 1995, reaches 20 in 2015, after the start, but max(0, 2014 - 2015) = 0 equals the
// backward count already set, so warning 198 is not due.
TEST(OptionRules, AnalysesStartAndMatching) {
  // The matching cases separate three outcomes. Rates of 0.05 on both sides with equal companion
  // values give warning 119. The same rates with companion values of 0.05 and 0.03 give the stop.
  // Own rates of 0.01 and 0.02 against matched rates of 0.02 and 0.04 leave matching on; there PO
  // 51 is 2, so the rates compared are elements 52 and 53 against 145 and 146. Cases that expect a
  // stop fill the fields before it with empty braces.
  const RuleCase cases[] = {
      {"difference statistics from a cross-section", {{AN, 34, 1}, {AN, 35, 1}},
       {"cannot calculate difference statistics when base is a cross-section",
        "difference statistics suppressed"},
       {{AN, 35, 0}}, {114}},
      {"four solution routines", {{SO, 2, 4}},
       {"model currently only allows for up to three solution proceedures to",
        "be run in serial.  Number of solution routines set to 3 (BG3=3)"},
       {{SO, 2, 3}}, {115}},
      {"cross-section start takes the reference year", {{SF, 3, 2014}},
       {"starting year for simulation set to year for reference", "cross-section data (BQ4=E26)"},
       {{SF, 3, 2015}, {SF, 5, 0}}, {116}},
      {"a saved population keeps its first year", {{SF, 3, 2014}}, {}, {{SF, 3, 2014}}, {}, {},
       from_saved_population},
      {"decile years reversed", {{AN, 34, 1}, {AN, 38, 2020}, {AN, 39, 2018}},
       {"minimum year for decile analysis must be less than or equal to",
        "maximum year for decile analysis. (BM39 = BM40)"},
       {{AN, 38, 2018}}, {117}},
      {"substantive rationality with a user tax structure", {{PO, 22, 1}}, {}, {}, {},
       {"allowing for \"substantive rationality\" in simulation of state pensions",
        "in context of user defined tax structure imposes some constraints on",
        "model inputs - please contact TOVEK for support"}},
      {"employer matching without private pensions", {{PO, 144, 1}},
       {"can only consider employer matching pension contributions",
        "when private pensions turned on.", "employer matching contributions suppressed (AQ145 = 0)"},
       {{PO, 144, 0}}, {118}},
      {"one alternative matched at the same rate", plus(kMatching, {{PO, 27, 0.05}, {PO, 145, 0.05}}),
       {"all available alternatives in respect of employer matching",
        "pension contributions are identical. Employer matching suppressed", "(AQ145=0)"},
       {{PO, 144, 0}}, {119}},
      {"equal rates with different companion values",
       plus(kMatching, {{PO, 27, 0.05}, {PO, 145, 0.05}, {PO, 31, 0.05}, {PO, 150, 0.03}}), {}, {},
       {},
       {"contribution rates in respect of employer match imply a",
        "deterministic decision in at least one instance. Please",
        "revise parameters are re-start model"}},
      {"matched rates above the own rates stay",
       plus(kMatching, {{PO, 14, 1}, {PO, 51, 2}, {PO, 64, 100}, {PO, 70, 200}, {PO, 65, 0.5},
                        {PO, 66, 0.5}, {PO, 71, 0.5}, {PO, 72, 0.5}, {PO, 77, 0.5}, {PO, 78, 0.5},
                        {PO, 52, 0.01}, {PO, 53, 0.02}, {PO, 145, 0.02}, {PO, 146, 0.04}}),
       {}, {{PO, 144, 1}}, {}},
  };
  for (const auto& c : cases) run_case(c);
}

// Some inputs only clear the way to the rule under test. TR 1 is on in the estimated-wages case,
// since otherwise warning 124 would clear EM 7 before the rule for 125 is reached. SP 29 is 21 in
// the CP1 bound case to satisfy the rule on odd grid sizes, and SF 93 is on in the child-age case
// so that children already count as projected.
TEST(OptionRules, StatePensionsTransitionsAndChildren) {
  // The CP1 bound goes from 150 to 2 * 100 = 200. The child age of 25 is capped at 20, and MO 6 is
  // already 21 = 20 + 1, so warning 135 does not follow. In the migration case EC 66 has been
  // cleared by the time the projection rule reads it, so 157 does not appear beside 132.
  const RuleCase cases[] = {
      {"CP1 bound below twice the full state pension",
       {{PO, 21, 1}, {PO, 95, 100}, {SP, 6, 150}, {SP, 29, 21}},
       {"with CP1 explicit, require upper grid bounds that permit full state pension",
        "to be received.  Upper bound on CP1 pension increased to accommodate.", "(AW7=2*AQ96)"},
       {{SP, 6, 200}}, {120}},
      {"CP2 under private pensions", {{PO, 24, 1}},
       {"Modelling CP2 pensions under Private Pensions requires annuity",
        "rates to be fixed.  Annuity rates exogenously imposed (AQ50=1)."},
       {{PO, 165, 1}}, {121}},
      {"social insurance income limits reversed", {{EM, 25, 1}, {EM, 28, 500}, {EM, 29, 100}}, {},
       {}, {},
       {"Minimum eligible income must be less than maximum income for ",
        "social insurance against employment. Please alter cells BC29/BC30"}},
      {"social security as a PP addition without PP", {{EM, 25, 1}, {EM, 26, 1}},
       {"Request to model social security payment as addition to PP when",
        "PP suppressed. Model social security as a separate state (BC27=0)"},
       {{EM, 26, 0}}, {122}},
      {"logit transitions with two wage offers", {{TR, 1, 1}, {EM, 3, 1}, {EM, 4, 1}, {MO, 18, 1}},
       {"If model wage offers for both cohort member and spouse, then need",
        "to use transition matrices for probabilities, or alter program",
        "describing multinomial logit for transition probabilities",
        "Transition matrices turned on and multinomial logit suppressed"},
       {{TR, 1, 0}}, {123}},
      {"public sector without logit transitions", {{EM, 7, 1}},
       {"Can only model distinction between public and private sector",
        "employees if transition probabilities stored as multinomial",
        "logit - public / private sector distinction suppressed (BC8=0)"},
       {{EM, 7, 0}}, {124}},
      {"public sector with estimated wages", {{EM, 7, 1}, {TR, 1, 1}, {WE, 1, 1}},
       {"cannot model public sector employees with estimated wage",
        "equations. Public sector suppressed - (BC8=0)"},
       {{EM, 7, 0}}, {125}},
      {"estimation moments", {{ES, 1, 1}, {ES, 6, 1}, {ES, 169, 1}}, {}, {}, {},
       {"incorrect moments selected for estimation - check and restart"}},
      {"dependent children up to 25", {{MO, 19, 1}, {MO, 18, 1}, {SF, 93, 1}, {DM, 6, 25}, {MO, 6, 21}},
       {"maximum age of dependent children limited to 20 in model",
        "maximum child age set to this limit (AY7=20)"},
       {{DM, 6, 20}, {MO, 6, 21}}, {127}},
      {"demographic test without adults", {{AN, 48, 1}},
       {"require adults to be explicit if test demographic routines", "adults turned on (Y19 = 1)"},
       {{MO, 18, 1}}, {130}},
      {"backward from a saved population", plus(kBackRoom, {{SF, 5, 5}}), {}, {}, {},
       {"can only simulate backward through time if starting from cross-",
        "sectional data. Please alter parameters and re-start model"},
       from_saved_population},
      {"international migration without adults", {{EC, 66, 1}},
       {"simulation of international migration only permitted when",
        "adults are explicit - this option suppressed"},
       {{EC, 66, 0}}, {132}},
      {"no stored innovations away from the cross-section", {}, {}, {}, {},
       {"require stored innovations if not simulating from reference cross-",
        "section please alter model parameters and re-start the simulation"},
       [](JobSettings& s) { s.start_from_cross_section = 0; }},
  };
  // The last case sets its start by hand instead of through from_saved_population, because that
  // helper supplies the stored innovations whose absence is being tested.
  for (const auto& c : cases) run_case(c);
}

// The limits on periods compare with the number of ages but cap at one less, so the cases lie on
// both sides of the boundary: over 70 ages 80 periods become 69 while 70 stay, and over the
// default 81 ages 90 forward periods become 80.
TEST(OptionRules, ProjectionLengths) {
  // With the default youngest age of 20, a last age of 89 gives 89 - 20 + 1 = 70 ages.
  const std::vector<OptionValue> seventy_ages = {{MO, 7, 89}};
  // kBackRoom keeps the cohort limit out of the way: a first cohort of 1925 reaches 20 in 1945,
  // exactly where 70 periods back from 2015 arrive. A last age of 19 below the first age of 20
  // leaves 0 ages, so 3 periods are too many and the cap is max(0, -1) = 0. Both analysis cases
  // end in 2015 + 50 - 1 = 2064 and list no code, since that change is reported without one.
  const RuleCase cases[] = {
      {"80 periods back over 70 ages", plus(plus(seventy_ages, kBackRoom), {{SF, 5, 80}}),
       {"cannot simulate further than one entire life-span back in time",
        "back simulation limited to a single life-span"},
       {{SF, 5, 69}}, {133}},
      {"70 periods back over 70 ages stay", plus(plus(seventy_ages, kBackRoom), {{SF, 5, 70}}), {},
       {{SF, 5, 70}}, {}},
      {"90 periods forward over 81 ages",
       {{SF, 4, 90}, {SF, 10, 2085}, {SF, 12, 91}},
       {"cannot simulate further than one entire life-span forward in time",
        "forward simulation limited to a single life-span"},
       {{SF, 4, 80}}, {134}},
      {"periods back over a life course of no ages never go negative",
       plus(kBackRoom, {{MO, 7, 19}, {SF, 5, 3}, {GR, 6, 0}}),
       {"cannot simulate further than one entire life-span back in time",
        "back simulation limited to a single life-span"},
       {{SF, 5, 0}}, {133}},
      {"poverty analysis up to 2100 ends with the simulation",
       {{AN, 56, 1}, {AN, 58, 2100}, {SF, 4, 50}, {SF, 10, 2045}, {SF, 12, 51}},
       {"maximum year for poverty analysis reduced to maximum simulated year"}, {{AN, 58, 2064}}, {}},
      {"birth analysis up to 2100 ends with the simulation",
       {{AN, 61, 1}, {AN, 63, 2100}, {SF, 4, 50}, {SF, 10, 2045}, {SF, 12, 51}},
       {"maximum year for birth analysis reduced to maximum simulated year"}, {{AN, 63, 2064}}, {}},
      {"back to when the oldest cohort was 20", {{SF, 5, 10}, {SF, 11, 1990}, {SF, 12, 6}},
       {"cannot project back futher than youngest age of oldest cohort",
        "number of periods projected back in time constrained (BU6)."},
       {{SF, 5, 5}}, {198}},
      {"a cohort younger than the youngest age at the start: no periods back, never fewer",
       {{SF, 5, 10}, {SF, 10, 2000}, {SF, 11, 2000}},
       {"cannot project back futher than youngest age of oldest cohort",
        "number of periods projected back in time constrained (BU6)."},
       {{SF, 5, 0}}, {198}},
      {"no periods back with a young cohort: nothing to constrain",
       {{SF, 10, 2000}, {SF, 11, 2000}}, {}, {{SF, 5, 0}}, {}},
  };
  // The last three cases trace the cohort limit. A first cohort of 1990 allows 2015 - 2010 = 5 of
  // the 10 periods. A cohort of 2000 gives 2015 - 2020 = -5, held at 0. With no periods asked for
  // the count is already 0, so no message is expected.
  for (const auto& c : cases) run_case(c);
}

// Warnings 144 to 147 leave the options as they are, so their cases look at messages and codes and
// at most at an unchanged value. Other cases sit right on a limit: 10 health states pass and 11
// stop, 20 CP1 grid points become 21 and 21 stay.
TEST(OptionRules, ReducedFormsRevisionsAndFeatures) {
  // Several rules read the same option, so a case often satisfies the one it is not about. SF 74
  // is 1 in the graduate and student projection cases to silence warning 144, and SF 92 is 1 in
  // the first two disability cases to silence 159. In the roll-up case SF 63 is expected to stay 1
  // while EM 12 goes to 0, which fixes which of the two options gives way.
  const RuleCase cases[] = {
      {"reduced-form employment without labour decision", {{SF, 61, 1}},
       {"cannot simulate employment decision using reduced form regression",
        "if employment decision not projected.", "This option suppressed (BQ62=0)."},
       {{SF, 61, 0}}, {136}},
      {"reduced-form pension access without timing", {{SF, 63, 1}},
       {"cannot simulate pension access using reduced form regression",
        "if timing of pension access not projected.", "This option suppressed (BQ64=0)"},
       {{SF, 63, 0}}, {137}},
      {"reduced-form pension access with the roll-up",
       {{SF, 63, 1}, {PP, 44, 1}, {EM, 12, 1}, {EM, 8, 1}, {EM, 1, 1}, {MO, 26, 1}, {PO, 159, 1},
        {PP, 45, 1}, {MO, 5, 74}},
       {"cannot simulate pension access using reduced form regression",
        "if wage penalty state modelled with pension take-up decision",
        "pension access decoupled from wage penalty (BC13=0)"},
       {{EM, 12, 0}, {SF, 63, 1}}, {138}},
      {"reduced-form contribution rates", {{SF, 65, 1}},
       {"reduced form projection of pension contribution rate not fully",
        "programmed. This option suppressed (BQ66=0)"},
       {{SF, 65, 0}}, {140}},
      {"reduced-form participation without the decision", {{SF, 64, 1}},
       {"cannot simulate pension participation using reduced form regression",
        "if pension participation decision not modelled.", "This option suppressed (BQ65=0)"},
       {{SF, 64, 0}}, {142}},
      {"reduced-form consumption backward", plus(kBackRoom, {{SF, 62, 1}, {SF, 5, 1}}),
       {"cannot simulate consumption using reduced form regression",
        "if project backward through time.  This option suppressed (BC63=0)"},
       {{SF, 62, 0}}, {143}},
      {"graduate parameters not revised", {{MO, 62, 1}, {MO, 18, 1}, {ED, 1, 2}},
       {"WARNING: model asked to distinguish by graduate education status",
        "when associated parameters have not been revised as part of the",
        "most recent parameter adjustment"},
       {}, {144}},
      {"non-graduate parameters not revised", {{SF, 75, 0}},
       {"WARNING: model asked not to distinguish by graduate education status",
        "when associated parameters have not been revised as part of the",
        "most recent parameter adjustment"},
       {}, {145}},
      {"self-employment parameters not revised", {{SE, 1, 1}},
       {"WARNING: model asked to distinguish between emplyees and self-employed",
        "when parameters for self-employed have not been revised as part of the",
        "most recent parameter adjustment"},
       {{SE, 1, 1}}, {146}},
      {"public-sector parameters not revised", {{EM, 7, 1}, {TR, 1, 1}},
       {"WARNING: model asked to distinguish between public and private sector",
        "employees when parameters for public sector employment have not been",
        "revised as part of the most recent parameter adjustment"},
       {}, {147}},
      {"individual consumption without children", {{CO, 1, 1}},
       {"individual level consumption only permitted if children are explicit",
        "this option suppressed (BO2)"},
       {{CO, 1, 0}}, {153}},
      {"10 health states pass", {{HE, 1, 10}}, {}, {}, {}},
      {"11 health states stop", {{HE, 1, 11}}, {}, {}, {},
       {"number of health states in the model limited to 10",
        "please revise model parameter BW2 and restart."}},
      {"disability without relationship status", {{MO, 45, 1}, {SF, 92, 1}},
       {"if model disability status, then also need to model relationship status",
        "relationship status enabled (Y19=1)"},
       {{MO, 18, 1}}, {154}},
      {"disability with logit transitions", {{MO, 45, 1}, {MO, 18, 1}, {SF, 92, 1}, {TR, 1, 1}}, {},
       {}, {},
       {"if model disability status, then employment transitions cannot be",
        "defined using logit equation - please alter model parameters and restart"}},
      {"regions with old transition probabilities", {{EC, 64, 2}},
       {"model directed to take more than one internal region into account when",
        "associated transition probabilities are not up-to-date",
        "transitions between regions suppressed"},
       {{EC, 64, 1}}, {155}},
      {"graduates not projected", {{MO, 62, 1}, {MO, 18, 1}, {ED, 1, 2}, {SF, 74, 1}, {ED, 2, 1}},
       {"model directed to simulate graduate/non-graduate distinction but not to",
        "project graduates/non-graduates when simulating population",
        "graduates taken into account"},
       {{SF, 91, 1}}, {156}},
      {"domestic regions not projected", {{EC, 66, 1}, {MO, 18, 1}},
       {"model directed to simulate domestic regions but not to",
        "project regions when simulating population", "domestic regions simulated"},
       {{SF, 89, 1}}, {157}},
      {"students not projected", {{MO, 62, 1}, {MO, 18, 1}, {ED, 1, 2}, {SF, 74, 1}, {ED, 6, 1}},
       {"model directed to take into account degree level students but not to",
        "project degree level students when simulating population",
        "degree level students simulated"},
       {{SF, 90, 1}}, {158}},
      {"disability not projected", {{MO, 45, 1}, {MO, 18, 1}},
       {"model directed to take into account disability status but not to",
        "project disability when simulating population", "disability status simulated"},
       {{SF, 92, 1}}, {159}},
      {"children not projected", {{MO, 19, 1}, {MO, 18, 1}, {DM, 6, 19}},
       {"model directed to take into account dependent children but not to",
        "project children when simulating population", "children simulated"},
       {{SF, 93, 1}}, {160}},
      {"static analysis from the cross-section", {{MO, 30, 1}}, {}, {}, {},
       {"request to run static analysis only possible when projecting from",
        "base data simulated over extended period of time"}},
      {"education upgrade without an affected population", {{ED, 112, 1}},
       {"if education discontinously upgraded, then must define some",
        "affected population - this option suppressed (BK115=0)."},
       {{ED, 112, 0}}, {161}},
      {"20 CP1 grid points become 21", {{PO, 21, 1}, {SP, 29, 20}},
       {"require odd number of grid points for CP1 axis",
        "number of grid points increased by 1 (AW30)."},
       {{SP, 29, 21}}, {196}},
      {"21 CP1 grid points stay", {{PO, 21, 1}, {SP, 29, 21}}, {}, {{SP, 29, 21}}, {}},
      {"reference grids and a solution", {{MO, 28, 1}}, {}, {}, {},
       {"it is incompatible to load grids in from reference simulation",
        "and calculate solution to grids - revise parameters and re-start"},
       [](JobSettings& s) { s.grids_from_reference = 1; }},
      {"inheritances without children", {{EC, 50, 1}},
       {"cannot generate endogenous receipt of inheritances where",
        "children are not explicitly modelled. This option suppressed."},
       {{EC, 50, 0}}, {197}},
  };
  for (const auto& c : cases) run_case(c);
}

TEST(OptionRules, NewYoungestAgeRecutsTheSchedules) {
  // Children explicit with an age of maturity of 17: the life course starts at
  // 18, so the schedules hold 83 ages, each row the table row of its age.
  JobWorkbook wb;
  wb.set(column::ModelOptions, 19, 1).set(column::ModelOptions, 18, 1);
  // A maximum child age of 17 moves the youngest age from 20 to 18. Element 93 marks children as
  // projected, so warning 160 does not join the expected codes.
  wb.set(column::DemographicOptions, 6, 17).set(column::SimulationFrameOptions, 93, 1);
  // The cells carry their own row number, 1000 + row in column 11 and 2000 + row in column 4, so a
  // value read back later shows which table row it came from. Filling 90 rows goes past the 83
  // that are needed, so a schedule cut too long would not be hidden by a short table.
  for (int row = 1; row <= 90; ++row) wb.set(11, row, 1000 + row).set(4, row, 2000 + row);
  RulesHarness h(wb);
  // Ages 20 to 100 make 81. Without this check the 83 found later would not show that the rules
  // changed the count.
  ASSERT_EQ(h.job().settings.age_count, 81);
  // No stop is expected: the youngest age is repaired and the job goes on with warnings.
  EXPECT_FALSE(h.apply_rules().has_value());
  // The new first age is judged by the cohort rule that follows: adults of 18
  // in 2015 were born in 1997, after the youngest cohort (1995).
  EXPECT_EQ(h.console_lines(),
            (Lines{"minimum age set to age of maturity plus one (Y7=AY7)",
                   "in this project's job workbook: ModelOptions element 6 (job_table.csv column "
                   "18, row 7)",
                   "highest birth year set for cohorts is too early to cover all potential",
                   "cohorts in the projected time horizon. Consider increasing cell (BU11)",
                   "in this project's job workbook: SimulationFrameOptions element 10 "
                   "(job_table.csv column 42, row 11)"}));
  // The codes stand in the order in which the rules fired, not in numeric order. 75 follows 135
  // because the cohort rule has to see the new youngest age.
  EXPECT_EQ(h.codes(), (std::vector<int>{135, 75}));
  EXPECT_EQ(h.at(MO, 6), 18);
  const JobSettings& s = h.job().settings;
  const AgeSchedules& a = h.job().options.schedules;
  // Ages 18 to 100 make 100 - 18 + 1 = 83, two more than before. The count and both schedules must
  // agree, or a loop over the ages would run past the end of a schedule.
  EXPECT_EQ(s.age_count, 83);
  EXPECT_EQ(a.column11.size(), 83);
  EXPECT_EQ(a.columns3to5.extent(1), 83);
  // Age 100 is now the 83rd age and has to hold table row 83, so 1000 + 83. Schedules left at
  // their old length would end at row 81.
  EXPECT_EQ(a.column11(83), 1083);
  // The age is the first index. The second counts within columns 3 to 5, so 2 picks column 4,
  // which was filled with 2000 + row.
  EXPECT_EQ(a.columns3to5(83, 2), 2083);
}

// A changed youngest age can ask for more ages than the table has rows. The refusal then arises
// while the schedules are rebuilt in the middle of the rules, and it must come back to the caller
// in the same way as a stop raised by a rule.
TEST(OptionRules, NewYoungestAgeBeyondTheTableIsRefused) {
  JobWorkbook wb;
  wb.set(column::ModelOptions, 19, 1).set(column::ModelOptions, 18, 1);
  // Ages 20 to 210 make 191, which fits the table, so the excess arises only once the rules run. A
  // maximum child age of -2 then gives a youngest age of -1, and -1 to 210 makes 210 + 1 + 1 = 212
  // ages, two more than the 210 allowed.
  wb.set(column::ModelOptions, 7, 210).set(column::DemographicOptions, 6, -2);
  wb.set(column::SimulationFrameOptions, 93, 1);
  RulesHarness h(wb);
  const auto stop = h.apply_rules();
  // An ASSERT rather than an EXPECT, because the next check dereferences the optional, which must
  // not happen when it is empty.
  ASSERT_TRUE(stop.has_value());
  // The text names the age range after the change, from -1 and not from 20, so the new youngest
  // age must already be stored when the schedules are rebuilt.
  EXPECT_EQ(*stop, (Lines{"the life course from age -1 to 210 (ModelOptions elements 6 and 7) has 212 ages,",
                          "but the job table holds at most 210; please check the job file"}));
}
