// Rules on analyses, solution routines, the starting year, state pensions and
// employer-matched contributions, social insurance, transitions and the public
// sector, children, the length of projections, reduced-form projections, out-
// of-date parameters, disability, regions, education, the state-pension grid
// and the reuse of solved grids.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/nint.h"
#include "jobs/job_records.h"
#include "jobs/option_rules_context.h"

namespace {

// Switches are stored as doubles and read against 0.5, while the routine count and the start year
// are rounded with nint before they are compared. The start year settled here is read again by
// later rules, so this function has to run before them.
void analysis_and_start_rules(OptionRules& r) {
  if (r.an(34) > 0.5 && r.an(35) > 0.5 && r.s.start_from_cross_section == 1) {
    r.warn(114, {"cannot calculate difference statistics when base is a cross-section",
                 "difference statistics suppressed"}, {r.at(r.an, 35)});
    r.an(35) = 0;
  }
  if (nint(r.so(2)) > 3) {
    r.warn(115, {"model currently only allows for up to three solution proceedures to",
                 "be run in serial.  Number of solution routines set to 3 (BG3=3)"}, {r.at(r.so, 2)});
    r.so(2) = 3;
  }
  // With a cross-section start the reference year wins over the job's own, so 2014 against a
  // reference of 2015 becomes 2015. A start from a saved population keeps its year.
  if (r.s.start_from_cross_section == 1 && r.s.reference_cross_section_year != nint(r.sf(3))) {
    r.warn(116, {"starting year for simulation set to year for reference",
                 "cross-section data (BQ4=E26)"}, {r.at(r.sf, 3)});
    r.sf(3) = r.s.reference_cross_section_year;
  }
  // The lower bound is pulled down to the upper one, so 2020 to 2018 becomes the single year 2018.
  if (r.an(34) > 0.5 && r.an(38) > r.an(39)) {
    r.warn(117, {"minimum year for decile analysis must be less than or equal to",
                 "maximum year for decile analysis. (BM39 = BM40)"}, {r.at(r.an, 38)});
    r.an(38) = r.an(39);
  }
  if (r.po(21) < 0.5 && r.po(22) > 0.5 && r.pp(15) < 0.5)
    r.stop({"allowing for \"substantive rationality\" in simulation of state pensions",
            "in context of user defined tax structure imposes some constraints on",
            "model inputs - please contact TOVEK for support"}, {r.at(r.po, 22), r.at(r.pp, 15)});
}

// Employer matching: each contribution alternative against its matched
// counterpart (own rate c and companion value d, matched rate a and value e).
void employer_matching_rules(OptionRules& r) {
  // Matching without private pensions is switched off before the alternatives are read, so the
  // return below skips the comparison and its possible stop.
  if (r.po(144) > 0.5 && r.po(11) < 0.5) {
    r.warn(118, {"can only consider employer matching pension contributions",
                 "when private pensions turned on.",
                 "employer matching contributions suppressed (AQ145 = 0)"}, {r.at(r.po, 144)});
    r.po(144) = 0;
  }
  if (!(r.po(144) > 0.5)) return;
  struct Alternative {
    double c, d, a, e;
  };
  std::vector<Alternative> alternatives;
  // With po(14) off there is one alternative in fixed elements. With it on, po(51) gives the
  // number of alternatives and their values lie in four blocks of consecutive elements.
  if (r.po(14) < 0.5) {
    alternatives.push_back({r.po(27), r.po(31), r.po(145), r.po(150)});
  } else {
    const int rates = nint(r.po(51));
    // The blocks start at elements 52, 57, 145 and 150, which leaves room for five alternatives.
    // For j = 2 the values come from po(53), po(58), po(146) and po(151).
    for (int j = 1; j <= rates; ++j)
      alternatives.push_back({r.po(51 + j), r.po(56 + j), r.po(144 + j), r.po(149 + j)});
  }
  const bool deterministic = std::any_of(alternatives.begin(), alternatives.end(), [](auto& x) {
    // A pair is deterministic when one side has a rate no higher than the other and yet a larger
    // companion value. Rates within 1e-5 count as equal and pass, while companion values must
    // differ by more than 1e-5. With c = a = 0.05, d = 0.05 and e = 0.03 the first half holds,
    // since 0.05 < 0.05001 and 0.05 > 0.03001.
    return (x.c < x.a + 1e-5 && x.d > x.e + 1e-5) || (x.a < x.c + 1e-5 && x.e > x.d + 1e-5);
  });
  if (deterministic)
    r.stop({"contribution rates in respect of employer match imply a",
            "deterministic decision in at least one instance. Please",
            "revise parameters are re-start model"}, {r.at(r.po, 145, 154)});
  // Comparing the rates is enough, because equal rates with companion values further apart than
  // the tolerance already count as deterministic above. An empty list also gives true, so a count
  // of 0 in po(51) ends with matching switched off.
  const bool identical = std::all_of(alternatives.begin(), alternatives.end(),
                                     [](auto& x) { return std::fabs(x.c - x.a) <= 1e-5; });
  if (identical) {
    r.warn(119, {"all available alternatives in respect of employer matching",
                 "pension contributions are identical. Employer matching suppressed",
                 "(AQ145=0)"}, {r.at(r.po, 144)});
    r.po(144) = 0;
  }
}

// The rules form a chain: tr(1) may be cleared by one rule and read by the next, and em(7) passes
// two tests before later functions see it. Moving a rule changes which warnings a job gets.
void state_pension_and_transition_rules(OptionRules& r) {
  // The upper bound must reach twice po(95): with po(95) = 100 a bound of 150 is raised to 200,
  // and a bound of 200 or more stays.
  if (r.po(21) > 0.5 && nint(r.sp(6)) < nint(2 * r.po(95))) {
    r.warn(120, {"with CP1 explicit, require upper grid bounds that permit full state pension",
                 "to be received.  Upper bound on CP1 pension increased to accommodate.",
                 "(AW7=2*AQ96)"}, {r.at(r.sp, 6)});
    r.sp(6) = 2 * r.po(95);
  }
  if (r.po(24) > 0.5 && r.po(165) < 0.5) {
    r.warn(121, {"Modelling CP2 pensions under Private Pensions requires annuity",
                 "rates to be fixed.  Annuity rates exogenously imposed (AQ50=1)."}, {r.at(r.po, 165)});
    r.po(165) = 1;
  }
  if (r.em(25) > 0.5 && r.em(28) > r.em(29))
    r.stop({"Minimum eligible income must be less than maximum income for ",
            "social insurance against employment. Please alter cells BC29/BC30"}, {r.at(r.em, 28), r.at(r.em, 29)});
  if (r.em(25) > 0.5 && r.em(26) > 0.5 && r.mo(26) < 0.5) {
    r.warn(122, {"Request to model social security payment as addition to PP when",
                 "PP suppressed. Model social security as a separate state (BC27=0)"}, {r.at(r.em, 26)});
    r.em(26) = 0;
  }
  // The product exceeds 0.5 when both switches are 1; with either at 0 it is 0 and the logit
  // stays.
  if (r.tr(1) > 0.5 && r.em(3) * r.em(4) > 0.5) {
    r.warn(123, {"If model wage offers for both cohort member and spouse, then need",
                 "to use transition matrices for probabilities, or alter program",
                 "describing multinomial logit for transition probabilities",
                 "Transition matrices turned on and multinomial logit suppressed"}, {r.at(r.tr, 1)});
    r.tr(1) = 0;
  }
  // This has to follow the rule above. If that rule has just cleared tr(1), em(7) goes as well and
  // the job gets both warnings, 123 and 124.
  if (r.em(7) > 0.5 && r.tr(1) < 0.5) {
    r.warn(124, {"Can only model distinction between public and private sector",
                 "employees if transition probabilities stored as multinomial",
                 "logit - public / private sector distinction suppressed (BC8=0)"}, {r.at(r.em, 7)});
    r.em(7) = 0;
  }
  // The sum catches either wage equation or both. An em(7) cleared just above no longer matches,
  // so a job gets at most one of the warnings 124 and 125.
  if (r.em(7) > 0.5 && r.we(1) + r.w2(1) > 0.5) {
    r.warn(125, {"cannot model public sector employees with estimated wage",
                 "equations. Public sector suppressed - (BC8=0)"}, {r.at(r.em, 7)});
    r.em(7) = 0;
  }
  if (r.es(1) > 0.5 && r.es(169) > 0.5)
    r.stop({"incorrect moments selected for estimation - check and restart"}, {r.at(r.es, 169)});
}

// A count of periods is never left negative, even for a life course of no ages.
double periods_within_life_span(int age_count) { return std::max(0, age_count - 1); }

void population_and_span_rules(OptionRules& r) {
  // The cap comes before mo(6) is derived at the end of this function, so a maximum child age of
  // 25 leads to a youngest age of 21, not 26.
  if (r.mo(19) > 0.5 && nint(r.dm(6)) > 20) {
    r.warn(127, {"maximum age of dependent children limited to 20 in model",
                 "maximum child age set to this limit (AY7=20)"}, {r.at(r.dm, 6)});
    r.dm(6) = 20;
  }
  // The backward years of the job are held within one lifetime by the cap on
  // backward periods below; the history years are derived from them after the
  // rules, so there is nothing of this job to check against the life span here.
  if (r.an(48) > 0.5 && r.mo(18) < 0.5) {
    r.warn(130, {"require adults to be explicit if test demographic routines",
                 "adults turned on (Y19 = 1)"}, {r.at(r.mo, 18)});
    // Turning adults on here also lets the migration rule below pass, since it reads mo(18)
    // afterwards.
    r.mo(18) = 1;
  }
  if (r.s.start_from_cross_section == 0 && r.sf(5) > 0.5)
    r.stop({"can only simulate backward through time if starting from cross-",
            "sectional data. Please alter parameters and re-start model"}, {r.at(r.sf, 5), r.job_setting(7)});
  if (r.ec(66) > 0.5 && r.mo(18) < 0.5) {
    r.warn(132, {"simulation of international migration only permitted when",
                 "adults are explicit - this option suppressed"}, {r.at(r.ec, 66)});
    r.ec(66) = 0;
  }
  // The test and the cap differ by one: with 70 ages, 70 periods pass unchanged while 80 become
  // 69.
  if (nint(r.sf(5)) > r.s.age_count) {
    r.warn(133, {"cannot simulate further than one entire life-span back in time",
                 "back simulation limited to a single life-span"}, {r.at(r.sf, 5)});
    r.sf(5) = periods_within_life_span(r.s.age_count);
  }
  if (nint(r.sf(4)) > r.s.age_count) {
    r.warn(134, {"cannot simulate further than one entire life-span forward in time",
                 "forward simulation limited to a single life-span"}, {r.at(r.sf, 4)});
    r.sf(4) = periods_within_life_span(r.s.age_count);
  }
  // The start year is itself the first simulated year, hence the minus one: 2015 with 50 periods
  // ends in 2064. This must be computed after sf(4) is capped, or the analyses below could run
  // past the shortened simulation.
  const double last_year = r.sf(3) + r.sf(4) - 1;
  if (r.an(56) > 0.5 && nint(r.an(58)) > nint(last_year)) {
    r.say({"maximum year for poverty analysis reduced to maximum simulated year"}, {r.at(r.an, 58)});
    r.an(58) = last_year;
  }
  if (r.an(61) > 0.5 && nint(r.an(63)) > nint(last_year)) {
    r.say({"maximum year for birth analysis reduced to maximum simulated year"}, {r.at(r.an, 63)});
    r.an(63) = last_year;
  }
  if (r.s.start_from_cross_section == 0 && r.s.innovations_from_base_files == 0)
    r.stop({"require stored innovations if not simulating from reference cross-",
            "section please alter model parameters and re-start the simulation"}, {r.job_setting(4), r.job_setting(7)});
  // The youngest age follows the maximum child age in either direction: with dm(6) = 17 a youngest
  // age of 20 drops to 18. Without explicit children the two ages are left independent.
  if (nint(r.mo(6)) != nint(r.dm(6) + 1) && r.mo(19) > 0.5) {
    r.warn(135, {"minimum age set to age of maturity plus one (Y7=AY7)"}, {r.at(r.mo, 6)});
    r.mo(6) = r.dm(6) + 1;
    // The ages of the life course start anew: the per-age schedules are cut
    // again from the job table, so every row belongs to its new age.
    create_age_schedules(r.job);
  }
}

// A regression whose decision is not in the model is switched off. Pension access combined with
// em(12) is settled the other way round: the regression stays and the wage penalty option gives
// way.
void reduced_form_rules(OptionRules& r) {
  if (r.sf(61) > 0.5 && r.em(1) < 0.5) {
    r.warn(136, {"cannot simulate employment decision using reduced form regression",
                 "if employment decision not projected.", "This option suppressed (BQ62=0)."}, {r.at(r.sf, 61)});
    r.sf(61) = 0;
  }
  if (r.sf(63) > 0.5 && r.pp(44) < 0.5) {
    r.warn(137, {"cannot simulate pension access using reduced form regression",
                 "if timing of pension access not projected.", "This option suppressed (BQ64=0)"}, {r.at(r.sf, 63)});
    r.sf(63) = 0;
  }
  // Since sf(63) is cleared above when pp(44) is off, em(12) is given up only if the regression is
  // still in use.
  if (r.sf(63) > 0.5 && r.em(12) > 0.5) {
    r.warn(138, {"cannot simulate pension access using reduced form regression",
                 "if wage penalty state modelled with pension take-up decision",
                 "pension access decoupled from wage penalty (BC13=0)"}, {r.at(r.em, 12)});
    r.em(12) = 0;
  }
  if (r.sf(65) > 0.5) {
    r.warn(140, {"reduced form projection of pension contribution rate not fully",
                 "programmed. This option suppressed (BQ66=0)"}, {r.at(r.sf, 65)});
    r.sf(65) = 0;
  }
  if (r.sf(64) > 0.5 && r.po(12) < 0.5) {
    r.warn(142, {"cannot simulate pension participation using reduced form regression",
                 "if pension participation decision not modelled.",
                 "This option suppressed (BQ65=0)"}, {r.at(r.sf, 64)});
    r.sf(64) = 0;
  }
  if (r.sf(62) > 0.5 && r.sf(5) > 0.5) {
    r.warn(143, {"cannot simulate consumption using reduced form regression",
                 "if project backward through time.  This option suppressed (BC63=0)"}, {r.at(r.sf, 62)});
    r.sf(62) = 0;
  }
}

// These rules change no option and stop no job. They run after the rules that may clear em(7), so
// a distinction already suppressed does not draw warning 147 as well.
void parameter_revision_rules(OptionRules& r) {
  if (r.sf(74) < 0.5 && r.mo(62) > 0.5)
    r.warn(144, {"WARNING: model asked to distinguish by graduate education status",
                 "when associated parameters have not been revised as part of the",
                 "most recent parameter adjustment"}, {r.at(r.sf, 74)});
  // mo(62) decides which of the two revision flags matters, so a job gets at most one of the
  // warnings 144 and 145.
  if (r.sf(75) < 0.5 && r.mo(62) < 0.5)
    r.warn(145, {"WARNING: model asked not to distinguish by graduate education status",
                 "when associated parameters have not been revised as part of the",
                 "most recent parameter adjustment"}, {r.at(r.sf, 75)});
  if (r.sf(76) < 0.5 && r.se(1) > 0.5)
    r.warn(146, {"WARNING: model asked to distinguish between emplyees and self-employed",
                 "when parameters for self-employed have not been revised as part of the",
                 "most recent parameter adjustment"}, {r.at(r.sf, 76)});
  if (r.sf(77) < 0.5 && r.em(7) > 0.5)
    r.warn(147, {"WARNING: model asked to distinguish between public and private sector",
                 "employees when parameters for public sector employment have not been",
                 "revised as part of the most recent parameter adjustment"}, {r.at(r.sf, 77)});
}

// The first rules settle which features stay in the model. The later ones switch on the matching
// projection, in sf(89) to sf(93), where a feature would otherwise be modelled but not projected;
// there the feature wins.
void simulated_feature_rules(OptionRules& r) {
  if (r.co(1) > 0.5 && r.mo(19) < 0.5) {
    r.warn(153, {"individual level consumption only permitted if children are explicit",
                 "this option suppressed (BO2)"}, {r.at(r.co, 1)});
    r.co(1) = 0;
  }
  if (r.he(1) > 10.5)
    r.stop({"number of health states in the model limited to 10",
            "please revise model parameter BW2 and restart."}, {r.at(r.he, 1)});
  if (r.mo(45) > 0.5 && r.mo(18) < 0.5) {
    r.warn(154, {"if model disability status, then also need to model relationship status",
                 "relationship status enabled (Y19=1)"}, {r.at(r.mo, 18)});
    r.mo(18) = 1;
  }
  // The wage-offer rule may already have cleared tr(1), in which case the job passes here.
  if (r.mo(45) > 0.5 && r.tr(1) > 0.5)
    r.stop({"if model disability status, then employment transitions cannot be",
            "defined using logit equation - please alter model parameters and restart"}, {r.at(r.mo, 45), r.at(r.tr, 1)});
  if (r.ec(64) > 1.5 && r.sf(78) < 0.5) {
    r.warn(155, {"model directed to take more than one internal region into account when",
                 "associated transition probabilities are not up-to-date",
                 "transitions between regions suppressed"}, {r.at(r.ec, 64)});
    r.ec(64) = 1;
  }
  if (r.mo(62) > 0.5 && r.ed(2) > 0.5 && r.sf(91) < 0.5) {
    r.warn(156, {"model directed to simulate graduate/non-graduate distinction but not to",
                 "project graduates/non-graduates when simulating population",
                 "graduates taken into account"}, {r.at(r.sf, 91)});
    r.sf(91) = 1;
  }
  if (r.ec(66) > 0.5 && r.sf(89) < 0.5) {
    r.warn(157, {"model directed to simulate domestic regions but not to",
                 "project regions when simulating population", "domestic regions simulated"}, {r.at(r.sf, 89)});
    r.sf(89) = 1;
  }
  if (r.ed(6) > 0.5 && r.sf(90) < 0.5) {
    r.warn(158, {"model directed to take into account degree level students but not to",
                 "project degree level students when simulating population",
                 "degree level students simulated"}, {r.at(r.sf, 90)});
    r.sf(90) = 1;
  }
  if (r.mo(45) > 0.5 && r.sf(92) < 0.5) {
    r.warn(159, {"model directed to take into account disability status but not to",
                 "project disability when simulating population", "disability status simulated"}, {r.at(r.sf, 92)});
    r.sf(92) = 1;
  }
  if (r.mo(19) > 0.5 && r.sf(93) < 0.5) {
    r.warn(160, {"model directed to take into account dependent children but not to",
                 "project children when simulating population", "children simulated"}, {r.at(r.sf, 93)});
    r.sf(93) = 1;
  }
}

void grid_and_back_projection_rules(OptionRules& r) {
  if (r.mo(30) > 0.5 && r.s.start_from_cross_section == 1)
    r.stop({"request to run static analysis only possible when projecting from",
            "base data simulated over extended period of time"}, {r.at(r.mo, 30), r.job_setting(7)});
  if (r.ed(112) > 0.5 && r.ed(117) + r.ed(119) + r.ed(122) < 0.5) {
    r.warn(161, {"if education discontinously upgraded, then must define some",
                 "affected population - this option suppressed (BK115=0)."}, {r.at(r.ed, 112)});
    r.ed(112) = 0;
  }
  // An even count goes up rather than down, 20 to 21, so a job does not lose grid points. An odd
  // count is left alone.
  if (r.po(21) > 0.5 && nint(r.sp(29)) % 2 == 0) {
    r.warn(196, {"require odd number of grid points for CP1 axis",
                 "number of grid points increased by 1 (AW30)."}, {r.at(r.sp, 29)});
    r.sp(29) += 1;
  }
  if (r.s.grids_from_reference != 0 && r.mo(28) > 0.5)
    r.stop({"it is incompatible to load grids in from reference simulation",
            "and calculate solution to grids - revise parameters and re-start"}, {r.at(r.mo, 28), r.job_setting(11)});
  if (r.mo(19) < 0.5 && r.ec(50) > 0.5) {
    r.warn(197, {"cannot generate endogenous receipt of inheritances where",
                 "children are not explicitly modelled. This option suppressed."}, {r.at(r.ec, 50)});
    r.ec(50) = 0;
  }
  // The first year projected backward may not come before the oldest cohort
  // reaches the youngest age. The constrained count is never below 0, and a job
  // that already projects no further back than that is left alone.
  const double youngest_age_year = r.mo(6) + r.sf(11);
  // A birth year plus an age gives a calendar year: a first cohort of 1990 and a youngest age of
  // 20 give 2010. Ten periods back from 2015 would reach 2005, so the count becomes 2015 - 2010 =
  // 5.
  if (nint(youngest_age_year) > nint(r.sf(3) - r.sf(5))) {
    // A first cohort of 2000 reaches 20 in 2020, after a start in 2015, and the difference of -5
    // is held at 0.
    const double periods_back = std::max(0.0, r.sf(3) - youngest_age_year);
    // Without this test a job with sf(5) = 0 and a young cohort would be warned about a change
    // from 0 to 0.
    if (periods_back != r.sf(5)) {
      r.warn(198, {"cannot project back futher than youngest age of oldest cohort",
                   "number of periods projected back in time constrained (BU6)."}, {r.at(r.sf, 5)});
      r.sf(5) = periods_back;
    }
  }
}

}  // namespace

// Later rules read what earlier ones have repaired, so the order of calls is part of the
// behaviour. The start year is settled before the last simulated year and the backward limit are
// derived from it, the youngest age before that same limit, and the public sector option before
// the check on its parameters.
void apply_analysis_and_feature_rules(OptionRules& r) {
  analysis_and_start_rules(r);
  employer_matching_rules(r);
  state_pension_and_transition_rules(r);
  population_and_span_rules(r);
  reduced_form_rules(r);
  parameter_revision_rules(r);
  simulated_feature_rules(r);
  grid_and_back_projection_rules(r);
}
