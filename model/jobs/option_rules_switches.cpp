// Rules on switches that depend on each other: innovations, discounting,
// pensions and annuities, saved output, adults, children, education, training,
// discrete contribution rates, employment and grid slices.

#include <cmath>

#include "core/nint.h"
#include "jobs/option_rules_context.h"

namespace {

// Switches are stored as real numbers, so the rules compare them with a threshold, mostly 0.5,
// rather than testing for equality. A rule that finds a conflict warns first and then changes the
// option, so the rules after it read the corrected value.
void innovation_and_discount_rules(OptionRules& r) {
  if (r.an(37) > 0.5 && r.s.innovations_from_base_files != 1) {
    r.warn(104, {"compensating variations require that the same innovations",
                 "as the base population be used - CVs suppressed (AA70=0)"}, {r.at(r.an, 37)});
    r.an(37) = 0;
  }
  // When both sources are asked for, the base files win and the simulation flag is cleared; with
  // just one of them set, nothing changes.
  if (r.s.innovations_from_simulation == 1 && r.s.innovations_from_base_files == 1) {
    r.warn(2, {"innovations only taken from a single directory",
               "default to root directory (cell E2 = 0)"}, {r.job_setting(5)});
    r.s.innovations_from_simulation = 0;
  }
  // Raises a low value to 10 without a message. The 0.01 margin leaves values a rounding error
  // short of 10 alone: 9.995 stays, 9.98 becomes 10.
  if (r.xo(15) + 0.01 < 10) r.xo(15) = 10;
  // The two branches exclude each other: with element 50 at 0 the feature itself is turned off,
  // while with 3 the feature stays on and the count is cut to 2.
  if (r.mo(49) > 0.5 && r.mo(50) < 0.5) {
    r.warn(13, {"no quasi-hyperb disc. if short-run discount rates disabled",
                "quasi-hyperbolic discounting turned off (cell AA50 = 0)"}, {r.at(r.mo, 49)});
    r.mo(49) = 0;
  } else if (r.mo(49) > 0.5 && r.mo(50) > 2.5) {
    r.warn(14, {"code does not permit more than 2 short-run discnt rates",
                "number of short-run discount rates (cell AA51 = 2)"}, {r.at(r.mo, 50)});
    r.mo(50) = 2;
  }
}

void pension_switch_rules(OptionRules& r) {
  if (r.po(11) > 0.5 && r.po(12) + r.po(13) < 0.5) {
    r.warn(18, {"if pension decision endogenous then must", "allow decision over some margin",
                "omit endogenous pension decision (cell AA35 = 0)"}, {r.at(r.po, 11)});
    r.po(11) = 0;
  }
  // Has to run before the saved-output rule of the next group, which reads es(1) to decide whether
  // an estimation still excuses a job from saving output.
  if (r.es(1) > 0.5 && r.es(6) + r.es(7) + r.es(8) + r.es(9) < 0.5) {
    r.warn(19, {"if estimation is called then some parameter", "subset must be selected",
                "omit estimation (cell BQ2 = 0)"}, {r.at(r.es, 1)});
    r.es(1) = 0;
  }
  // Equal limits count as a conflict too, since they leave no income band between them. Clearing
  // mo(26) here, before the rules below, means they no longer treat personal pensions as present.
  if (r.po(32) >= r.po(33)) {
    r.warn(22, {"upper income limit for PP set less than", "lower income limit for PP",
                "omit Personal Pension (cell AA27 = 0)"}, {r.at(r.mo, 26)});
    r.mo(26) = 0;
  }
  // Uses 0.1 rather than 0.5, so a po(11) of 0.2 is already cleared. It also catches the job whose
  // personal pensions the limits rule above has just removed.
  if (r.mo(26) < 0.1 && r.po(11) > 0.1) {
    r.warn(4, {"endog. pensions only considered for Personal Pensions",
               "endog. pension contributions turned off (cell AQ12 = 0)"}, {r.at(r.po, 11)});
    r.po(11) = 0;
  }
  // An annuity is implied by po(161) above 0.01, or by a pension that is switched on with its own
  // element, 160 or 159, below 0.99. A po(161) of 0.02 is enough by itself.
  if (r.po(156) < 0.5 && (r.po(161) > 0.01 || (r.mo(11) > 0.5 && r.po(160) < 0.99) ||
                          (r.mo(26) > 0.5 && r.po(159) < 0.99))) {
    r.warn(11, {"pension annuity implied by assumed model parameters",
                "pension annuity flag turned on (cell AQ157 = 1)"}, {r.at(r.po, 156)});
    r.po(156) = 1;
  }
  // The reverse of the rule above. Its conditions cannot hold together with those that turn the
  // flag on, so one pass never sets the flag and then clears it. Because the flag is tested
  // against 0.1 here, a value of 0.2 with no annuity implied is reset to 0.
  if (r.po(161) < 0.01 && (r.mo(11) < 0.5 || r.po(160) > 0.99) &&
      (r.mo(26) < 0.5 || r.po(159) > 0.99) && r.po(156) > 0.1) {
    r.warn(1, {"pension annuity not generated", "pension annuity flag turned off (cell AQ157 = 0)"}, {r.at(r.po, 156)});
    r.po(156) = 0;
  }
  // Caps the disregard at the lower limit: 50 against a limit of 10 becomes 10.
  if (r.po(29) > r.po(32)) {
    r.warn(23, {"income disregard for PP set higher than", "lower income limit for PP",
                "set income disregard to lower limit (cell AS29 = AS12)"}, {r.at(r.po, 29)});
    r.po(29) = r.po(32);
  }
}

void output_and_population_rules(OptionRules& r) {
  // mo(63) works in reverse: above 0.5 means output is not saved, so setting it to 0 turns saving
  // on. Estimation, or mo(29) being on, lets the job keep its output unsaved.
  if (r.mo(63) > 0.5 && r.es(1) < 0.5 && r.mo(29) < 0.5) {
    r.warn(42, {"must have saved output if not projecting",
                "population, and not undertaking estimation",
                "flag for saved output turned on (AA64=0)"}, {r.at(r.mo, 63)});
    r.mo(63) = 0;
  }
  // The sum acts as an "or" of the two switches. Coming after the rule above, it does not cut the
  // grid of a job whose output has just been switched back to being saved.
  if (r.es(1) + r.mo(63) > 0.5 && r.gr(6) > 1.5) {
    r.warn(28, {"must have a single grid component to not save simulation",
                "output during estimation (BG7 = 1)"}, {r.at(r.gr, 6)});
    r.gr(6) = 1;
  }
  // Advice with no correction: gamma 1.1 draws the warning and stays 1.1, while 1.005 counts as 1
  // already and 1.2 as a deliberate choice.
  const double gamma_gap = std::fabs(r.mo(1) - 1);
  if (gamma_gap > 0.01 && gamma_gap < 0.15)
    r.warn(43, {"should consider setting gamma (cell Y2) to 1.0"}, {r.at(r.mo, 1)});
  // Must precede the part-time rule below: a job with both training and part-time work gets
  // explicit adults here and so keeps its part-time option.
  if (r.mo(64) > 0.5 && r.mo(18) < 0.5) {
    r.warn(44, {"only allow training if adults explicitily modelled",
                "adults included for analysis (AA19 = 1)"}, {r.at(r.mo, 18)});
    r.mo(18) = 1;
  }
  if (r.em(2) > 0.5 && r.mo(18) < 0.5) {
    r.warn(32, {"part-time employment only permitted when adults explicitly modelled",
                "part-time employment turned off (AA13 = 0)"}, {r.at(r.em, 2)});
    r.em(2) = 0;
  }
}

// The first rules form a chain: wage offers that depend on education switch education on, which
// switches explicit adults on, which lets the children rule pass. The later ones settle the number
// of states in ed(1) before the final check stops the run.
void education_rules(OptionRules& r) {
  if (r.ed(3) > 0.5 && r.mo(62) < 0.5) {
    r.warn(45, {"education can only affect prob of wage offer if education allowed",
                "for. Education turned on (cell Y63 = 1)"}, {r.at(r.mo, 62)});
    r.mo(62) = 1;
  }
  if (r.mo(62) > 0.5 && r.mo(18) < 0.5) {
    r.warn(29, {"only allow education decision if adults explicitily modelled",
                "adults included for analysis (cell Y19 = 1)"}, {r.at(r.mo, 18)});
    r.mo(18) = 1;
  }
  if (r.mo(19) > 0.1 && r.mo(18) < 0.1) {
    r.warn(6, {"cannot model children explicitly without explicit adults",
               "turn off child variation (cell Y20 = 0)"}, {r.at(r.mo, 19)});
    r.mo(19) = 0;
  }
  // The non-graduate categories are ed(1) less ed(2). With 7 and 1 there are 6, so ed(1) is cut to
  // 1 + 4 = 5.
  if (nint(r.ed(1) - r.ed(2)) > 4) {
    r.warn(148, {"can only consider up to 4 non-graduate educational categories",
                 "this condition imposed (BK2)"}, {r.at(r.ed, 1)});
    r.ed(1) = r.ed(2) + 4;
  }
  if (r.ed(10) > 0.5 && r.mo(62) < 0.5) {
    r.warn(151, {"parameters suggest that non-graduates distinguished by education",
                 "level, but education in general suppressed",
                 "differences between non-graduates suppressed (BK11=0)"}, {r.at(r.ed, 10)});
    r.ed(10) = 0;
  }
  // K: the number of non-graduate education categories requested.
  double categories = r.ed(11) + r.ed(12) + r.ed(13) + r.ed(14);
  // Clears leftover level requests without a message, including those of a job whose ed(10) was
  // switched off just above. Resetting the local sum as well keeps the matching rule below from
  // changing ed(1) for levels that are gone.
  if (r.ed(10) < 0.5 && categories > 0.5) {
    for (int k = 11; k <= 14; ++k) r.ed(k) = 0;
    categories = 0;
  } else if (r.ed(10) > 0.5 && categories < 0.5) {
    r.warn(150, {"parameters suggest that non-graduates distinguished by education",
                 "level, but no non-graduate levels included for analysis",
                 "this option suppressed (BK11=0)"}, {r.at(r.ed, 10)});
    r.ed(10) = 0;
  }
  // The levels requested decide the total, not the reverse: two levels with ed(2) at 1 give ed(1)
  // = 3, even if the cap above had just set it to 5.
  if (categories > 0.5 && nint(categories) != nint(r.ed(1) - r.ed(2))) {
    r.warn(149, {"number of education categories adjusted to match requested",
                 "non-graduate education categories (BK2)"}, {r.at(r.ed, 1)});
    r.ed(1) = categories + r.ed(2);
  }
  if (r.mo(62) > 0.5 && r.ed(1) < 1.5)
    r.stop({"it only makes sense to allow for heterogeneous education",
            "if there is more than 1 possible education state"}, {r.at(r.mo, 62), r.at(r.ed, 1)});
}

void annuity_and_training_rules(OptionRules& r) {
  // Relies on po(156) having been settled by the pension rules, which may have turned it on or
  // off.
  if (r.po(157) > 0.5 && r.po(156) < 0.5) {
    r.warn(46, {"if no pension annuity selected, then fixed term",
                "annuity not possible (cell AQ158 = 0)"}, {r.at(r.po, 157)});
    r.po(157) = 0;
  }
  if (r.mo(64) > 0.5 && r.we(1) < 0.5) {
    r.warn(47, {"no point in including training unless training affects wages",
                "or training affects probability of wage offer",
                "training turned off (cell AA65 = 0)"}, {r.at(r.mo, 64)});
    r.mo(64) = 0;
  }
  // Clearing we(3) here also keeps the next rule from warning a second time about the same option.
  if (r.we(1) * r.we(3) > 0.5 && r.mo(64) < 0.5) {
    r.warn(48, {"only allow for an impact of training on individual specific",
                "wage effect if training allowed for",
                "impact of training on individual effect of wages turned off", "(cell AI4 = 0)"}, {r.at(r.we, 3)});
    r.we(3) = 0;
  }
  if (r.we(1) > 0.5 && r.we(2) < 0.5 && r.we(3) > 0.5) {
    r.warn(49, {"only allow for an impact of training on individual specific",
                "wage effect if individual specific effect allowed for",
                "individual effects turned off (cell AI4 = 0)"}, {r.at(r.we, 3)});
    r.we(3) = 0;
  }
  // A stop, because no correction is made for this combination. The earlier saved-output rule does
  // not clear mo(63) while mo(29) is on, so such a job does reach this check.
  if (r.mo(28) < 0.5 && r.mo(29) > 0.5 && r.mo(63) > 0.5 && r.an(48) < 0.5)
    r.stop({"cannot run stand-alone analysis where model output is not saved",
            "amend model parameters"}, {r.at(r.mo, 63), r.at(r.mo, 29)});
  if (r.ed(1) > 5.5 && r.mo(62) > 0.5)
    r.stop({"cannot have more than 5 education states",
            "reset number of education states (cell BM2)"}, {r.at(r.ed, 1)});
}

// Personal pensions allocated to discrete contribution rates by income regime.
void contribution_rate_rules(OptionRules& r) {
  if (r.po(14) > 0.5 && nint(r.po(51)) > 5) {
    r.warn(51, {"maximum of 5 discrete PP contribution rates",
                "when contribution rate is a state variable",
                "number of contribution rates set to 5 (cell AS51 = 5)"}, {r.at(r.po, 51)});
    r.po(51) = 5;
  }
  // One rate leaves nothing to choose between, so the state is dropped; the checks after the early
  // return then do not apply.
  if (r.po(14) > 0.5 && nint(r.po(51)) < 2) {
    r.warn(52, {"does not make sense to include a state", "in PP contribution rate, with only one",
                "point - omit this state (cell AQ50 = 0)"}, {r.at(r.po, 14)});
    r.po(14) = 0;
  }
  if (!(r.mo(26) > 0.5 && r.po(14) > 0.5)) return;
  const int rates = nint(r.po(51));
  if (r.po(64) > r.po(70))
    r.stop({"income threshold for probability regime 2", "must be greater than that of regime 1",
            "please respecify these, and start the model again", "Cells AQ71 relative to AQ65"}, {r.at(r.po, 64), r.at(r.po, 70)});
  for (int regime = 1; regime <= 3; ++regime) {
    // Each regime takes six elements: its income threshold at `base`, then up to five
    // probabilities. The bases are 64, 70 and 76, so with three rates regime 2 sums elements 71 to
    // 73. The cap of 5 rates above keeps the sum from running into the next threshold.
    const int base = 64 + 6 * (regime - 1);
    double sum = 0;
    for (int j = 1; j <= rates; ++j) sum += r.po(base + j);
    // The tolerance lets rounded fractions such as three times 1/3 pass, while a sum of 0.98 stops
    // the run.
    if (std::fabs(sum - 1) > 1e-5)
      r.stop({"probabilities of allocation to discrete pension regimes",
              "must sum to 1 within probabilitie regimes",
              "please respecify these, and start the model again", "Cells AS66 to AS82"}, {r.at(r.po, base + 1, base + rates)});
  }
  // Looks at the rates in use, from element 52 on; elements beyond the count are ignored.
  for (int j = 1; j <= rates; ++j)
    if (r.po(51 + j) < 1e-5)
      r.stop({"model does not currently permit non-contributory",
              "personal pensions.  Please ensure that all personal",
              "pensions include a positive employee contribution", "Cells AS53 to AS57"}, {r.at(r.po, 51 + j)});
}

void employment_and_grid_rules(OptionRules& r) {
  if (r.em(3) > 0.5 && r.em(4) > 0.5 && r.mo(18) < 0.5) {
    r.warn(54, {"can only allow for separate wage offer",
                "of cohort member and their spouse when adults",
                "explicitly modelled (cell AA19 = 1)"}, {r.at(r.mo, 18)});
    r.mo(18) = 1;
  }
  if (r.em(2) > 0.5 && r.em(1) < 0.5) {
    r.warn(55, {"part-time employment only permitted when labour decision endogenous",
                "part-time employment turned off (AA13 = 0)"}, {r.at(r.em, 2)});
    r.em(2) = 0;
  }
  const double ages = r.mo(7) - r.mo(6) + 1;
  // One slice per age at most, cut without a message: ages 20 to 100 would give 81, so a request
  // for 100 becomes 81.
  if (r.gr(6) > nint(ages)) r.gr(6) = ages;
  const double reduced_form = r.sf(61) + r.sf(62) + r.sf(63) + r.sf(64) + r.sf(65);
  // Either of the two conflicting options triggers the rule, and both are then cleared under a
  // single warning.
  if (reduced_form > 0.5 && r.sf(5) > 0.5 && (r.em(8) > 0.5 || r.pp(44) > 0.5)) {
    r.warn(139, {"can only simulate decisions backward through time using reduced",
                 "form regressions if timing of pension take-up not a decision",
                 "variable and there is no wage penalty to a break in employment.",
                 "These conditions imposed."}, {r.at(r.pp, 44)});
    r.pp(44) = 0;
    r.em(8) = 0;
  }
}

}  // namespace

// The order matters, since later groups read switches that earlier ones settle: mo(26) and po(156)
// from the pension rules, mo(18) and mo(62) from the population and education rules. A stop in one
// group means the groups after it do not run.
void apply_switch_rules(OptionRules& r) {
  innovation_and_discount_rules(r);
  pension_switch_rules(r);
  output_and_population_rules(r);
  education_rules(r);
  annuity_and_training_rules(r);
  contribution_rate_rules(r);
  employment_and_grid_rules(r);
}
