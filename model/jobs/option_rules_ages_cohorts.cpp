// Rules on the five pension-age schedules, the birth cohorts, wage equations,
// education at entry, backward projection, the roll-up of the wage penalty
// with pension take-up, self-employment, pension types by income band and the
// grid points of the pension axes.

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "jobs/option_rules_context.h"

namespace {

// First elements of the five pension-age schedules in PolicyParameters: state
// pension age, earliest pension age, retirement thresholds of regimes 2 and 3,
// latest pension age.
constexpr int kScheduleBase[] = {70, 87, 102, 117, 132};

// The element holding a schedule's age for calendar year y: the age of the
// first rule whose year lies after y, else the default age.
int schedule_age_element(const OptionRecord& pp, int base, int year) {
  // Offsets from the schedule's base, listed in the order they are tried. The first year later
  // than the one asked for wins, so the years must rise in this order for the right age to be
  // found. With base 70 and 2010 in element 76, the year 2009 takes its age from element 77, while
  // 2010 no longer matches that rule and goes on to the next.
  static constexpr struct {
    int year, age;
  } kRules[] = {{6, 7}, {4, 5}, {2, 3}, {9, 0}, {11, 10}, {13, 12}};
  for (const auto& rule : kRules)
    if (nint(pp(base + rule.year)) > year) return base + rule.age;
  // Reached once no rule year lies ahead, which includes a schedule whose rule years are all zero
  // when the calendar year is zero or later.
  return base + 14;
}

// A warning of the schedule loop speaks and is logged only the first year it
// holds; its repair is made every year.
struct OnceWarning {
  // Kept across the years of the loop, so each code needs an object of its own, declared outside
  // the loop.
  bool said = false;
  void operator()(OptionRules& r, int code, OptionRules::Lines lines, OptionRules::Places places) {
    if (said) return;
    said = true;
    r.warn(code, lines, places);
  }
};

// The schedules are checked year by year between their earliest and latest
// rule years; a year beyond any calendar is a malformed cell, refused before
// it can make the loop endless or overflow a year count.
void check_schedule_years(const OptionRecord& pp, double first_year, double last_year) {
  // The limit also keeps the later conversion to int and the one-year margins of the loop within
  // range. NaN is tested separately because it compares false with any limit and would pass the
  // two size tests.
  constexpr double kLatestYear = 99999;
  if (std::fabs(first_year) > kLatestYear || std::fabs(last_year) > kLatestYear ||
      std::isnan(first_year) || std::isnan(last_year))
    fatal_stop({format("the pension-age schedules in PolicyParameters (elements 70 to 146) give "
                       "rule years from %g to %g,",
                       first_year, last_year),
                "calendar years were expected; please check the job file",
                option_places_line({OptionRules::at(pp, 70, 146)})});
}

void pension_age_schedule_rules(OptionRules& r) {
  OptionRecord& pp = r.pp;
  // Takes offset 6 of each schedule, the rule year that schedule_age_element tries first.
  const double earliest = std::min({pp(76), pp(93), pp(108), pp(123), pp(138)});
  const double latest = std::max({pp(83), pp(100), std::min({pp(115), pp(130), pp(145)})});
  check_schedule_years(pp, earliest, latest);
  // The margins make the loop visit a year before the first rule takes effect and one after the
  // last year considered. With all rule years zero it runs from -1 to 1: year -1 uses the age at
  // offset 7, years 0 and 1 the default at offset 14, so repairs reach those two elements and
  // leave the other ages as entered.
  const int first_year = nint(earliest) - 1;
  const int last_year = nint(latest) + 1;
  OnceWarning w5, w96, w188, w189, w190, w191, w192, w193, w194;
  for (int year = first_year; year <= last_year; ++year) {
    // Repairs are written to the element that supplied the age, so one repair serves all years
    // that share the element, and later years read the repaired value.
    const int spa = nint(pp(schedule_age_element(pp, kScheduleBase[0], year)));
    // Comes before the other checks because several of them compare with mo(5). The value is only
    // ever raised, so the highest state pension age met in the loop decides: ages 65 and then 66
    // take an entry of 60 first to 64 and then to 65, with one warning.
    if (nint(r.mo(5)) < spa - 1) {
      r.mo(5) = spa - 1;
      w5(r, 5, {"age of forced retirement must be at least as high as SPA.",
                "This condition enforced (Y6)"}, {r.at(r.mo, 5)});
    }
    const int e2 = schedule_age_element(pp, kScheduleBase[1], year);
    const int e3 = schedule_age_element(pp, kScheduleBase[2], year);
    const int e4 = schedule_age_element(pp, kScheduleBase[3], year);
    const int e5 = schedule_age_element(pp, kScheduleBase[4], year);
    // Holds when the earliest pension age is more than one year above forced retirement: with
    // retirement at 70, an age of 72 gives 1.5 and drops the option, while 71 gives exactly 0.5
    // and keeps it. The test must precede the lowering of pp(e2) to the state pension age further
    // down, or it would judge the repaired age instead of the one entered.
    if (r.em(8) > 0.5 && pp(e2) - 0.5 - r.mo(5) > 0.5) {
      r.em(8) = 0;
      w96(r, 96, {"age of wage dis-continuity in respect of non-employment must be less",
                  "than age of forced retirement - this option omitted (BC9=0)"}, {r.at(r.em, 8)});
    }
    if (nint(pp(e5)) < spa) {
      pp(e5) = spa;
      w188(r, 188, {"WARNING: latest age to take pension must be greater than",
                    "or equal to latest SPA. This condition enforced (AO133:AO147)"},
                  {r.at(pp, 132, 146)});
    }
    if (nint(pp(e2)) > spa) {
      pp(e2) = spa;
      w189(r, 189, {"WARNING: earliest age to take pension must be less than",
                    "or equal to earliest SPA. This condition enforced (AO88:AO102)"},
                  {r.at(pp, 87, 101)});
    }
    // The two repairs above leave the earliest age at or below the state pension age and the
    // latest at or above it. The test therefore holds only when all three round to the same age,
    // for example 66, and there is no span left to choose within.
    if (pp(44) > 0.5 && nint(pp(e5)) <= nint(pp(e2))) {
      pp(44) = 0;
      w190(r, 190, {"WARNING: flexible timing over pension receipt only possible",
                    "where maximum age exceeds minimum age of receipt",
                    "This option suppressed (AO45=0)."},
                  {r.at(pp, 44)});
    }
    // Lowers the latest pension age instead of raising forced retirement: with retirement at 70,
    // an age of 75 becomes 71. This does not undo the earlier repair for the state pension age,
    // since mo(5) has already been brought to at least that age minus one.
    if (pp(44) > 0.5 && nint(r.mo(5)) < nint(pp(e5) - 1)) {
      pp(e5) = r.mo(5) + 1;
      w191(r, 191, {"WARNING: maximum age of employment must be greater than or equal to maximum",
                    "age of pension receipt minus 1. This condition enforced (AO133:AO147)"},
                  {r.at(pp, 132, 146)});
    }
    // Regime 2 is settled before regime 3 is compared with it, so a raise can carry upward. With
    // an earliest age of 55, a regime 2 threshold of 50 becomes 56, and a regime 3 threshold of 56
    // or less then becomes 57.
    if (nint(pp(e3)) <= nint(pp(e2))) {
      pp(e3) = pp(e2) + 1;
      w192(r, 192, {"WARNING: age thresholds for retirement must be in increasing order",
                    "This condition enforced for regime 2 (AO103:AO117)"},
                  {r.at(pp, 102, 116)});
    }
    if (nint(pp(e4)) <= nint(pp(e3))) {
      pp(e4) = pp(e3) + 1;
      w193(r, 193, {"WARNING: age thresholds for retirement must be in increasing order",
                    "This condition enforced for regime 3 (AO118:AO132)"},
                  {r.at(pp, 117, 131)});
    }
    // Asks for equality, so the latest age may move up or down. The change stays even if a later
    // rule switches em(12) off, which is how codes 194 and 99 can both appear for one job.
    if (r.em(12) > 0.5 && nint(pp(e5)) != nint(r.mo(5) + 1)) {
      pp(e5) = r.mo(5) + 1;
      w194(r, 194, {"WARNING: if wage-penalty and pension receipt axes rolled together",
                    "then require the maximum age of pension receipt to be set equal to",
                    "the maximum age of employment plus 1", "This condition enforced (AO133:AO147)"},
                  {r.at(pp, 132, 146)});
    }
  }
}

void annuity_and_cost_rules(OptionRules& r) {
  // The sum checks three amounts at once; a total above 0.01 is enough to give up the roll-up.
  // Clearing em(12) here means the later roll-up rules, which also start from this switch, find
  // nothing to do.
  if (r.em(12) > 0.5 && r.em(8) > 0.5 && r.pp(43) + r.pp(49) + r.pp(54) > 0.01) {
    r.warn(63, {"can only roll wage-penalty with pension receipt if",
                "no lower bound imposed on associated pension income",
                "aggregation of these two states suppressed (BC13=0)"}, {r.at(r.em, 12)});
    r.em(12) = 0;
  }
  if (r.po(19) > 0.5 && r.po(157) < 0.5) {
    r.warn(64, {"life annuity cannot pay benefits to decendents",
                "pension annuity provides no inheritance (AS35=0)"}, {r.at(r.po, 19)});
    r.po(19) = 0;
  }
  // The first of three rules that can clear po(20). Once it is zero the later two stay silent, so
  // a job logs one of the codes 74, 94 and 108, not several.
  if (r.po(20) > 0.5 && r.po(12) + r.po(13) < 0.5) {
    r.warn(74, {"no-point in modelling decision costs in pensions",
                "when no decisions are taken into account", "this option suppressed (AQ21=0)"}, {r.at(r.po, 20)});
    r.po(20) = 0;
  }
}

// Lowers the oldest birth year until the span of birth years divides into
// whole years between cohorts. With whole years that takes fewer lowerings
// than the gap; a fractional gap or span may never divide, so the search is
// bounded and ends in a stop rather than running for ever.
void make_cohort_gaps_whole(OptionRules& r) {
  // The number of gaps is one less than the number of cohorts. Birth years 1950 to 1990 with 4
  // cohorts span 40 years over 3 gaps, remainder 1; lowering to 1949 gives 41, remainder 2, and
  // 1948 gives 42, remainder 0.
  const double gap = r.sf(12) - 1;
  // Captures by reference, so each call sees the oldest year as lowered so far.
  const auto remainder = [&] { return std::fmod(r.sf(10) - r.sf(11), gap); };
  // The cohort count is tested first so that fmod is not called with a gap of zero when there is a
  // single cohort.
  if (!(r.sf(12) > 1.5 && remainder() > 1e-5)) return;
  r.warn(82, {"division between birth cohorts must be in whole years",
              "birth year of oldest cohort adjusted down to satisfy constraint"}, {r.at(r.sf, 11)});
  // Kept for the stop message, which must quote the year from before the lowerings.
  const double first_oldest = r.sf(11);
  // Counted in reals: birth years far apart give a gap beyond any int.
  const double most_lowerings = std::ceil(gap) + 1;
  for (double lowerings = 0; remainder() > 1e-5; ++lowerings) {
    // With 1.55 cohorts the gap is 0.55 and the limit is 2. The remainders for spans 40, 41 and 42
    // are about 0.4, 0.3 and 0.2, so the search stops after two lowerings.
    if (lowerings >= most_lowerings)
      fatal_stop({format("birth years %g to %g (SimulationFrameOptions elements 11 and 10)",
                         first_oldest, r.sf(10)),
                  format("cannot be divided into %g birth cohorts (element 12) in whole years",
                         r.sf(12)),
                  "please check the job file"});
    r.sf(11) -= 1;
  }
}

void cohort_rules(OptionRules& r) {
  // A span includes both end years, so 1950 to 1990 allows 41 cohorts. The extra half lets 41 pass
  // and catches 50, which is cut to 41.
  if (r.sf(12) > r.sf(10) - r.sf(11) + 1.5) {
    // Birth years in reverse order would leave no cohort at all, or fewer.
    if (r.sf(10) - r.sf(11) + 1 < 1)
      fatal_stop({format("the highest birth year %g (SimulationFrameOptions element 10) is below "
                         "the lowest, %g (element 11),",
                         r.sf(10), r.sf(11)),
                  "so no birth cohort can be formed; please check the job file"});
    r.warn(80, {"cannot have more cohorts than years of birth",
                "number of cohorts reduced to match years of birth"}, {r.at(r.sf, 12)});
    r.sf(12) = r.sf(10) - r.sf(11) + 1;
  }
  // Follows the reduction above, so the count is final before the gaps are computed. Two cohorts
  // make a single gap, which any whole span divides into.
  if (nint(r.sf(12)) == 1 && nint(r.sf(10) - r.sf(11)) > 0) {
    r.warn(81, {"must have at least two birth cohorts if the max and",
                "min years of birth are not the same"}, {r.at(r.sf, 12)});
    r.sf(12) = 2;
  }
  // Must run after both repairs of the cohort count, because the gap is derived from it.
  make_cohort_gaps_whole(r);
  if (r.s.simulate_reference_cross_section == 1)
    r.stop({"option to simulate reference population cross-section not currently available",
            "please contact TOVEK for support"}, {r.job_setting(8)});
  if (r.mo(19) > 0.5) {
    bool capped = false;
    // The number of groups comes from the job and is not limited here; a count that leads past the
    // end of the record is stopped by the record's own element check.
    const int groups = nint(r.dm(7));
    for (int k = 1; k <= groups; ++k) {
      // Group k keeps its births in element 6 + 2k, so three groups use elements 8, 10 and 12.
      // Entries of 5, 3 and 6 become 4, 3 and 4, and the flag turns several caps into a single
      // warning.
      if (nint(r.dm(6 + 2 * k)) > 4) {
        r.dm(6 + 2 * k) = 4;
        capped = true;
      }
    }
    if (capped)
      r.warn(83, {"maximum number of births in any one birth period is limited to 4",
                  "this is imposed on the model parameters assumed"}, {r.at(r.dm, 8, 6 + 2 * groups, 2)});
  }
}

void wage_and_education_rules(OptionRules& r) {
  // Dynamic employment takes precedence over both wage equations. This goes first because the
  // rules below, and those on projection and self-employment, read the same two switches and
  // should not react to an equation that has just been suppressed.
  if (r.em(22) > 0.5 && r.w2(1) + r.we(1) > 0.5) {
    r.warn(84, {"cannot use dynamic employment options with estimated wage equations",
                "estimated wage equations suppressed"}, {r.at(r.w2, 1)});
    r.w2(1) = 0;
    r.we(1) = 0;
  }
  if (r.em(22) > 0.5 && r.em(2) > 0.5) {
    r.warn(85, {"cannot use dynamic employment options with part-time employment flag",
                "part-time employment flag suppressed (BC3=0)"}, {r.at(r.em, 2)});
    r.em(2) = 0;
  }
  if (r.we(1) > 0.5 && r.mo(60) > 0.5) {
    r.warn(86, {"cannot calculate participation tax rates when wages generated by",
                "estimatable wage equation 2; ptrs suppressed (Y61=0)"}, {r.at(r.mo, 60)});
    r.mo(60) = 0;
  }
  // Clearing ed(6) here keeps the next test on it from holding, so a job gets code 87 or code 89
  // but not both.
  if (r.ed(6) > 0.5 && r.mo(62) < 0.5) {
    r.warn(87, {"can only allow for students at entry to simulation when there is",
                "some heterogeneity in education status; this option suppressed (BK7=0)"}, {r.at(r.ed, 6)});
    r.ed(6) = 0;
  }
  if (r.ed(6) > 0.5 && r.we(1) + r.w2(1) > 0.5) {
    r.warn(89, {"only allow university students at sample entry with non-estimated wage equation",
                "this option suppressed (BK7=0)"}, {r.at(r.ed, 6)});
    r.ed(6) = 0;
  }
}

void projection_rules(OptionRules& r) {
  // Forward and backward periods are added, so either one satisfies the rule. The period added
  // here also moves the horizon that cohort_horizon_rule checks at the end.
  if (r.mo(29) > 0.5 && r.sf(4) + r.sf(5) < 0.5) {
    r.warn(92, {"need to simulate population forward or back at least one period",
                "population simulated forward 1 period (BQ5=1)"}, {r.at(r.sf, 4)});
    r.sf(4) = 1;
  }
  if (r.mo(64) > 0.5 && r.sf(5) > 0.5) {
    r.warn(93, {"cannot allow for endogenous training later in life and project",
                "population backward through time - training turned off (Y65=0)"}, {r.at(r.mo, 64)});
    r.mo(64) = 0;
  }
  // A stop, because neither choice is dropped in favour of the other. A wage equation already
  // suppressed by code 84 does not get this far.
  if (r.sf(5) > 0.5 && r.we(1) > 0.5)
    r.stop({"estimated wage equation 2 not currently supported for backward",
            "population projections - please deselect this option and restart"}, {r.at(r.sf, 5), r.at(r.we, 1)});
  // The product requires both switches, since a zero in either makes it zero.
  if (r.sf(5) > 0.5 && r.po(20) > 0.5 && r.po(11) * r.mo(26) > 0.5) {
    r.warn(94, {"decision costs in relation to participation in personal",
                "pensions cannot included in backward projections of population",
                "this option turned off (AQ21=0)"}, {r.at(r.po, 20)});
    r.po(20) = 0;
  }
  // Reads em(12) after annuity_and_cost_rules, so a roll-up given up there because of a lower
  // bound on pension income counts here as not combined.
  if (r.sf(5) > 0.5 && r.pp(44) > 0.5 && r.em(8) > 0.5 && r.em(12) < 0.5)
    r.stop({"cannot allow for endogenous decision over timing of pension receipt and",
            "wage penalties when simulating population backward, unless these states",
            "are combined. Please revise model parameters and re-start the model."}, {r.at(r.sf, 5), r.at(r.em, 12)});
  // Element 24 is the upper age and element 25 the lower one; equal ages pass.
  if (r.mo(23) > 0.5 && r.mo(25) > r.mo(24))
    r.stop({"upper age must be greater than or equal to lower age for limited analysis",
            "please exit and reset ages for analysis"}, {r.at(r.mo, 24), r.at(r.mo, 25)});
}

void penalty_roll_up_and_self_employment_rules(OptionRules& r) {
  // The roll-up needs the wage penalty, flexible timing and at least one of the two pension
  // switches mo(26) and mo(11). The next rule relies on this one having removed roll-ups that lack
  // any of them, so it forces pp(45) only for those that remain.
  if (r.em(12) > 0.5 && (r.em(8) < 0.5 || r.pp(44) < 0.5 || r.mo(26) + r.mo(11) < 0.5)) {
    r.warn(99, {"both wage penalty and flexible retirement must be allowed for if these",
                "are to be rolled into a single characteristic. This option suppressed",
                "(BC13=0)"}, {r.at(r.em, 12)});
    r.em(12) = 0;
  }
  if (r.em(12) > 0.5 && r.pp(45) < 0.5) {
    r.warn(100, {"if roll wage penalty and flexible timing of retirement into a single",
                 "state, then require non-employment at time of pension take-up", "(AO46=1)"}, {r.at(r.pp, 45)});
    r.pp(45) = 1;
  }
  if (r.se(1) > 0.5 && r.we(1) + r.w2(1) > 0.5) {
    r.warn(103, {"cannot model self-employed with estimated wage equations",
                 "self-employed suppressed - (BW1=0)"}, {r.at(r.se, 1)});
    r.se(1) = 0;
  }
  // If the rule above has cleared se(1) the product is zero, so se(2) keeps its value and no
  // second warning appears.
  if (r.se(1) * r.se(2) > 0.5 && r.mo(26) < 0.5) {
    r.warn(105, {"cannot model private pension contribution for self-employed",
                 "unless private pensions included for analyis - (BW3=0)"}, {r.at(r.se, 2)});
    r.se(2) = 0;
  }
  if (r.pp(44) > 0.5 && r.mo(26) + r.mo(11) < 0.5) {
    r.warn(106, {"no point in modelling timing of access to pension wealth unless some form of",
                 "pension wealth included for analysis - (AO45=0)"}, {r.at(r.pp, 44)});
    r.pp(44) = 0;
  }
  if (r.em(1) < 0.5 && r.em(8) > 0.5) {
    r.warn(107, {"only consider employment discontinuity if employment",
                 "decisions endogenous - supress discontinuity here"}, {r.at(r.em, 8)});
    r.em(8) = 0;
    // The check that the roll-up has a wage penalty to work on has already run, so em(12) must be
    // cleared together with em(8). Otherwise a roll-up would be left without its penalty.
    r.em(12) = 0;
  }
  if (r.xo(34) > 0.5 && r.sf(12) > 15.5)
    r.stop({"if want to allow for variable expectations over returns then need",
            "to assume fewer than 15 birth cohorts, or alter model structure"}, {r.at(r.xo, 34), r.at(r.sf, 12)});
}

void pension_type_rules(OptionRules& r) {
  if (r.po(14) < 0.5 && r.po(20) > 0.5) {
    r.warn(108, {"the possibility of modelling default options for pension participation",
                 "is currently only programmed for case where multiple private pensions are",
                 "considered for analysis.  This option suppressed (AQ21=0)"}, {r.at(r.po, 20)});
    r.po(20) = 0;
  }
  if (r.po(14) > 0.5) {
    // The bands start six elements apart, at 65, 71 and 77, and each uses as many elements as
    // there are types. With three types the sums run over 65 to 67, 71 to 73 and 77 to 79; more
    // than six types would run into the next band.
    const int types = nint(r.po(51) - 1) + 1;
    bool all_sum_to_one = true;
    for (int band = 1; band <= 3; ++band) {
      const int base = 64 + 6 * (band - 1);
      double sum = 0;
      for (int j = 1; j <= types; ++j) sum += r.po(base + j);
      // The tolerance allows for rounding in shares such as one third: an excess of 5e-8 passes
      // and one of 1e-6 stops the job.
      if (std::fabs(sum - 1) > 1e-7) all_sum_to_one = false;
    }
    if (!all_sum_to_one)
      r.stop({"the probabilities for allocation to alternative private pension types",
              "do not sum to 1.0 within all income bands.  Please amend these probabilities",
              "and restart the model."}, {r.at(r.po, 65, 64 + 6 * 2 + types)});
  }
  if (r.an(48) > 1.5) {
    // These three switches are forced without a console line or a code, so the warning log does
    // not show the change.
    r.mo(18) = 1;
    r.mo(19) = 1;
    r.mo(28) = 0;
    if (r.s.start_from_cross_section != 1)
      r.stop({"analysis of demographic routines in population generation module",
              "designed to run from population cross-section.  Please respecify",
              "base job settings, and restart the analysis"}, {r.at(r.an, 48), r.job_setting(7)});
  }
}

void pension_grid_point_rules(OptionRules& r) {
  // Adjustments to the grid use say, not warn, so they are printed but leave no code in the log.
  if (r.mo(26) > 0.5 && r.gr(11) > 0.5 && r.po(17) > 0.5) {
    if (r.sp(21) < 2.5) {
      r.say({"need to increase number of grid points for private pensions to",
             "accommodate per adult maximum on log scale"}, {r.at(r.sp, 21)});
      r.sp(21) = 3;
      r.sp(22) = 3;
    }
    // Read after the possible increase, so the bounds below apply to the final number of points:
    // an entry of 2 is treated as 3.
    const double points = r.sp(21);
    // True when the single adult's point is at or beyond the number of points. With 9 points, 9
    // becomes 6, the whole part of 6.3; 4 or less becomes 5, just above the midpoint; 5 to 8 stay
    // as they are.
    if (r.gr(12) - points > -0.5) {
      r.say({"grid point for maximum private pension of single adult adjusted so",
             "that it is within grid bounds - cell BE13 adjusted"}, {r.at(r.gr, 12)});
      r.gr(12) = std::trunc(0.7 * points);
    } else if (nint(r.gr(12)) <= std::trunc(0.5 * (points - 1))) {
      r.say({"grid point for maximum private pension of single adult adjusted so",
             "that it is above the mid-point of couples private pension grid points"}, {r.at(r.gr, 12)});
      r.gr(12) = std::trunc(0.5 * (points - 1)) + 1;
    }
  }
  // The occupational axis follows the same arithmetic but depends on no switch, so it is checked
  // for every job that gets here. Raising a point that is too low is done silently on this axis.
  const double points = r.sp(23);
  if (r.gr(15) - points > -0.5) {
    r.say({"grid point for maximum occupational pension of single adult adjusted so",
           "that it is within grid bounds - cell BE16 adjusted"}, {r.at(r.gr, 15)});
    r.gr(15) = std::trunc(0.7 * points);
  } else if (nint(r.gr(15)) <= std::trunc(0.5 * (points - 1))) {
    r.gr(15) = std::trunc(0.5 * (points - 1)) + 1;
  }
}

void employment_dependence_rules(OptionRules& r) {
  if ((r.po(6) > 0.5 || r.po(7) > 0.5) && r.mo(26) + r.mo(11) < 0.5) {
    r.warn(109, {"need a personal pension to be available if include CP2 in simulation but not",
                 "state space. CP2 pension omitted from analysis (AQ7,AQ8=0)"}, {r.at(r.po, 6)});
    r.po(6) = 0;
    r.po(7) = 0;
  }
  // Reached with po(6) or po(7) still on only if a personal pension is available, so codes 109 and
  // 110 exclude each other.
  if ((r.po(6) > 0.5 || r.po(7) > 0.5) && r.po(23) > 0.5) {
    r.warn(110, {"if CP2 pension included in analysis, then not appropriate to indicate",
                 "separate inclusion in simulation. This option suppressed (AQ7,AQ8=0)"}, {r.at(r.po, 6)});
    r.po(6) = 0;
    r.po(7) = 0;
  }
  // Sees pp(45) as forced by code 100, not just as entered.
  if (r.pp(44) > 0.5 && r.pp(45) > 0.5 && r.em(1) < 0.5) {
    r.warn(111, {"only make receipt of pension contingent on non-labour supply if",
                 "employment endogenous flexible timing of pension receipt suppressed"}, {r.at(r.pp, 44)});
    r.pp(44) = 0;
  }
  if (r.em(5) > 0.5 && r.em(1) < 0.5) {
    r.warn(112, {"only consider minimum wage rate if employment endogenous",
                 "minimum wage rate suppressed"}, {r.at(r.em, 5)});
    r.em(5) = 0;
    // Once em(5) is zero, this setting is what still records that a minimum wage was asked for.
    r.s.restore_minimum_wage = 1;
  }
  if (r.mo(60) > 0.5 && r.em(1) < 0.5) {
    r.warn(113, {"only consider participation tax rates if employment endogenous",
                 "participation tax rates suppressed"}, {r.at(r.mo, 60)});
    r.mo(60) = 0;
  }
}

}  // namespace

// Compares the youngest cohort with the start year plus forward periods minus mo(6). A start in
// 2015, 10 periods and 20 for mo(6) give 2005, so a highest birth year of 1995 is too early. It
// only warns and changes nothing, and it is called separately from this group so that it sees the
// start year after the remaining rules have run.
void cohort_horizon_rule(OptionRules& r) {
  if (nint(r.sf(10)) < nint(r.sf(3) + r.sf(4) - r.mo(6)))
    r.warn(75, {"highest birth year set for cohorts is too early to cover all potential",
                "cohorts in the projected time horizon. Consider increasing cell (BU11)"}, {r.at(r.sf, 10)});
}

// The order matters, since a switch cleared by one step is read by those after it. Wage equations
// are settled before the projection and self-employment rules test them, and the roll-up is
// settled before the last step reads pp(45).
void apply_pension_age_and_cohort_rules(OptionRules& r) {
  pension_age_schedule_rules(r);
  annuity_and_cost_rules(r);
  cohort_rules(r);
  wage_and_education_rules(r);
  projection_rules(r);
  penalty_roll_up_and_self_employment_rules(r);
  pension_type_rules(r);
  pension_grid_point_rules(r);
  employment_dependence_rules(r);
}
