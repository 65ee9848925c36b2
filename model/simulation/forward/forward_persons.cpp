/*
 * Moves one simulated unit from its current period to the next: education, health, training, human
 * capital and the wage expected next period. The functions share the context in ForwardStep and
 * the population rows, reading column g and writing column g1. The education level must be set
 * first, because the wage factors, training and human capital all depend on it. The expected wage
 * comes last: it needs the new human capital, the individual effect carried or updated by
 * training, and the growth, health and retirement factors.
 */
#include "simulation/forward/forward_persons.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/event_table_reads.h"
#include "events/wages_from_profiles.h"
#include "parameters/wage_rules.h"
#include "simulation/forward/forward_step_reads.h"

using namespace forward_reads;

namespace {

constexpr int kEducationLevels = 5;
constexpr int kEducationStages = 4;

// The test is written as a negated "greater than", so a NaN stops the run just as zero or a
// negative value does. Callers use it before dividing by the element.
void require_positive(const OptionRecord& record, const char* name, int element, const char* use) {
  if (!(record(element) > 0.0))
    fatal_stop({std::string("element ") + std::to_string(element) + " of " + name + " is " +
                    std::to_string(record(element)) + ";",
                std::string("expected a positive value for ") + use});
}

// Blends the first and second column of a table for one age and slot. Both columns are read even
// when the year lies outside the blending span, so both must exist.
double profile_value(const Array3<double>& table, const char* name, int age_idx, int slot, int year,
                     int first_year, int second_year) {
  return next_year_profile_blend(table_at(table, name, age_idx, slot, 1),
                                 table_at(table, name, age_idx, slot, 2), year, first_year,
                                 second_year);
}

// 1 when the education level is k, else 0.
double level_is(int level, int k) { return level == k ? 1.0 : 0.0; }

// Sum over the levels k of record(base + k) for the unit's level.
double level_term(const OptionRecord& record, int base, int level) {
  double sum = 0.0;
  // Level k uses element base + k: with base 48 and level 3, element 51 is added. The other four
  // elements are still read and multiplied by zero, so they must exist and be finite.
  for (int k = 1; k <= kEducationLevels; ++k) sum += record(base + k) * level_is(level, k);
  return sum;
}

}  // namespace

// Interpolates for the year after the given one, hence the + 1 in the weight. With first_year 2010
// and second_year 2020, year 2010 gives weight 0.1 and 2019 already gives 1. The early returns
// ensure second_year exceeds first_year whenever the division is reached.
double next_year_profile_blend(double column1, double column2, int year, int first_year,
                               int second_year) {
  if (year < first_year) return column1;
  if (year >= second_year) return column2;
  const double w = static_cast<double>(year - first_year + 1) / (second_year - first_year);
  return (1.0 - w) * column1 + w * column2;
}

// Fills the education and health part of the context for the current age. Each state has a neutral
// default, kept when its option is off or its store array is absent.
void education_and_health_states(ForwardStep& f) {
  const JobOptions& o = f.job.options;
  const PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const int A = age(f);
  s.education_level = 1;
  s.education_stage_ends = 0;
  s.graduate_flag = 0.0;
  if (o.ModelOptions(62) > 0.5 && p.education.present() && p.educndage.present()) {
    int level = nint(p.education(f.h, 1));
    for (int k = 1; k <= kEducationStages; ++k) {
      const int end_age = nint(p.educndage(f.h, k));
      // Column k + 1 holds the level reached after stage k, and later stages overwrite earlier
      // ones. A stage ending exactly at the current age sets the flag but does not raise the level
      // yet: with end ages 18 and 21, a unit aged 21 still has the level of column 2.
      if (end_age < A) level = nint(p.education(f.h, k + 1));
      if (end_age == A) s.education_stage_ends = 1;
    }
    if (level < 1 || level > kEducationLevels)
      fatal_stop({"education level " + std::to_string(level) + " of row " + std::to_string(f.h) +
                      " at age " + std::to_string(A) + " in the forward step",
                  "expected an education level of 1 to 5"});
    s.education_level = level;
    if (level >= nint(o.EducationOptions(1)) && o.EducationOptions(2) >= 0.5) s.graduate_flag = 1.0;
  }

  const OptionRecord& ho = o.HealthOptions;
  s.ref_health = 1.0;
  s.partner_health = 1.0;
  if (o.ModelOptions(45) > 0.5 && (nint(ho(7)) < A || ho(3) > 0.5) && p.hlthstate.present()) {
    s.ref_health = p.hlthstate(f.h, f.g);
    const std::int32_t partner = f.partner;
    // The partner's row number is tested before it is used as an index, and the age condition is
    // applied to the partner's own age rather than the unit's.
    if (o.ModelOptions(18) > 0.5 && p.na(f.h, f.g) > 1.5 && partner > 0 &&
        (nint(ho(7)) < nint(p.age(partner, f.g)) || ho(3) > 0.5))
      s.partner_health = p.hlthstate(partner, f.g);
  }
  s.disability_state = ho(4) > 0.5 ? value_or_zero(p.dlastate, f.h, f.g) : 0.0;
  s.carer_status = ho(5) > 0.5 ? value_or_zero(p.carer, f.h, f.g) : 0.0;
}

// Prepares the multipliers that compute_expected_next_wage later combines. Everything is looked up
// for the next age and next year, while the education level is the one already in the context.
void next_period_wage_factors(ForwardStep& f) {
  const JobOptions& o = f.job.options;
  const PopulationStore& p = f.job.population;
  const JobSettings& js = f.job.settings;
  ForwardStepContext& s = f.s;
  const OptionRecord& eo = o.EmploymentOptions;
  const OptionRecord& edo = o.EducationOptions;
  const int A = age(f), Y = year(f), yi = year_index(f);
  const int a1 = f.work.age_index + 1;

  s.retirement_ramp_value = 0.0;
  if (has_next_column(f) && p.ret(f.h, f.g1) > 0.5 && eo(8) > 0.5) {
    s.retirement_ramp_value = retirement_wage_penalty(eo, A + 1);
  }

  s.non_graduate_factor = 1.0;
  if (o.ModelOptions(62) <= 0.5) {
    s.growth_index = series(f, 7, yi + 1);
  } else if (s.education_level < nint(edo(1)) || edo(2) < 0.5) {
    s.growth_index = series(f, 8, yi + 1);
    if (edo(10) > 0.5)
      s.non_graduate_factor =
          profile_value(f.job.derived.NonGraduateWageProfile, "NonGraduateWageProfile", a1,
                        s.education_level, Y, js.ng2_first_column, js.ng2_last_column);
  } else {
    s.growth_index = series(f, 9, yi + 1);
  }

  const OptionRecord& ho = o.HealthOptions;
  s.health_factor = 1.0;
  // Subtracting 1 from the threshold applies the current-period health rule to the next age: with
  // ho(7) = 50, health counts from current age 50, when the unit is about to turn 51.
  if (o.ModelOptions(45) > 0.5 && (nint(ho(7) - 1.0) < A || ho(3) > 0.5) && present_next(f) &&
      p.hlthstate.present()) {
    const Array3<double>& table = f.job.derived.HealthWageProfile;
    s.health_factor = profile_value(table, "HealthWageProfile", a1, nint(p.hlthstate(f.h, f.g1)), Y,
                                    js.hl3_first_column, js.hl3_last_column);
    if (o.ModelOptions(18) > 0.5 && p.na(f.h, f.g1) > 1.5) {
      const std::int32_t next_partner = p.spouse_link.present() ? p.spouse_link(f.h, f.g1) : 0;
      // The link for the next column is checked before it serves as a row number in the age and
      // health arrays. Without a link the state stays 1.
      check_partner_row(p, f.h, next_partner, "next period");
      int state = 1;
      if (next_partner > 0 && (nint(ho(7)) < nint(p.age(next_partner, f.g1)) || ho(3) > 0.5))
        state = nint(p.hlthstate(next_partner, f.g1));
      // A couple's factor is the product of two profile values, one for each health state: 0.9 and
      // 0.8 give 0.72.
      s.health_factor *= profile_value(table, "HealthWageProfile", a1, state, Y,
                                       js.hl3_first_column, js.hl3_last_column);
    }
  }
}

// Turns the training decision u into cost, time and course progress, then advances the completed
// share and the individual effect to the next column. Without a next column, cost and time are
// still set but nothing is carried forward.
void training_progress(ForwardStep& f) {
  const JobOptions& o = f.job.options;
  if (o.ModelOptions(64) <= 0.5) return;
  PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const OptionRecord& e = o.EducationOptions;
  const bool next = has_next_column(f);
  const double u = value_or_zero(p.train_decis, f.h, f.g);
  const int lvl = s.education_level;
  const bool single = p.na(f.h, f.g) < 1.5;

  auto carry_forward = [&] {
    if (!next) return;
    if (p.training.present()) p.training(f.h, f.g1) = p.training(f.h, f.g);
    if (p.ind_eff.present()) p.ind_eff(f.h, f.g1) = p.ind_eff(f.h, f.g);
  };
  // At age e(22) an unfinished course loses its accumulated share. This must run after the next
  // column is written, since it tests and overwrites that value.
  auto end_age_rule = [&] {
    if (next && p.training.present() && age(f) == nint(e(22)) && p.training(f.h, f.g1) < 0.99)
      p.training(f.h, f.g1) = 0.0;
  };

  if (u <= 0.05) {
    s.training_time = 0.0;
    carry_forward();
    end_age_rule();
    return;
  }

  const double drop_out = e(29) < 0.5 ? 0.0 : (single ? e(31 + lvl) : e(40 + lvl));
  double time_record = 0.0, progress = 0.0;
  if (e(20) > 0.5 && u < 1.01) {
    require_positive(e, "EducationOptions", 24, "the years of a part-time course");
    s.training_cost = e(30) * u;
    s.training_time = e(25) * e(23) * u / e(24) * (single ? 1.0 : 0.5);
    time_record = (single ? e(84 + lvl) : e(94 + lvl)) * u;
    progress = u / e(24);
  } else if (e(20) > 0.5) {
    require_positive(e, "EducationOptions", 23, "the years of a full-time course");
    require_positive(e, "EducationOptions", 24, "the years of a part-time course");
    // Above 1, u mixes both course types: v is the full-time weight and w the part-time weight.
    // With u = 1.25, 3 full-time years and 6 part-time years, progress is 0.25 / 3 + 0.75 / 6,
    // about 0.208. At u = 1 the formulas meet those of the part-time branch.
    const double v = u - 1.0, w = 1.0 - v;
    s.training_cost = e(31) * v + e(30) * w;
    s.training_time =
        single ? e(25) * w * e(23) / e(24) + v : e(25) * (w * e(23) / e(24) + v) * 0.5;
    time_record = single ? e(79 + lvl) * v + e(84 + lvl) * w : e(89 + lvl) * v + e(94 + lvl) * w;
    progress = v / e(23) + w / e(24);
  } else {
    require_positive(e, "EducationOptions", 23, "the years of a full-time course");
    s.training_cost = e(31) * u;
    s.training_time = e(25) * u * (single ? 1.0 : 0.5);
    time_record = (single ? e(79 + lvl) : e(89 + lvl)) * u;
    progress = u / e(23);
  }
  if (p.traintime.present()) p.traintime(f.h, f.g) = time_record;

  if (next && p.training.present()) {
    const double draw = table_at(f.job.innovations.education_draws,
                                 "training drop-out draws (innovation 8)", f.h, f.work.age_index);
    // The unit advances when the draw exceeds the drop-out value: 0.1 against a draw of 0.5
    // continues. Otherwise training time is zeroed and the old share is carried over.
    if (drop_out < draw) {
      const double before = p.training(f.h, f.g);
      const double after = std::min(1.0, before + progress);
      p.training(f.h, f.g1) = after;
      if (!p.ind_eff.present()) return end_age_rule();
      double effect = p.ind_eff(f.h, f.g);
      // The gain is given once, in the period where the share crosses 0.99. Later periods start at
      // or above that mark and just carry the effect on.
      if (after > 0.99 && before < 0.99) {
        const OptionRecord& we = o.WageEquationParameters;
        require_positive(we, "WageEquationParameters", 17, "the gain of a completed course");
        // Variance of the gain conditional on the existing effect, as for two jointly normal
        // variables. With elements 17 to 19 at 0.04, 0.0125 and 0.01 it is 0.0125 - 0.0001 / 0.04
        // = 0.01, and the old effect is scaled by 1.25 before the shock is added.
        const double variance = we(18) - we(19) * we(19) / we(17);
        if (variance < 0.0)
          fatal_stop({"WageEquationParameters elements 17 to 19 give a negative variance (" +
                          std::to_string(variance) + ") of the gain of a completed course",
                      "expected element 18 to be at least element 19 squared over element 17"});
        const double e9 = table_at(f.job.innovations.individual_effect_shocks,
                                   "wage effect shocks (innovation 9)", f.h, 2);
        effect = within_next_bounds(
            f, 4, (1.0 + we(19) / we(17)) * p.ind_eff(f.h, f.g) + std::sqrt(variance) * e9);
      }
      p.ind_eff(f.h, f.g1) = effect;
    } else {
      s.training_time = 0.0;
      carry_forward();
    }
  }
  end_age_rule();
}

// Chooses one of three laws of motion: log growth by household transition, a linear process with
// learning, or the wage profiles. It uses the next column without testing for it, so the caller
// must ensure that it exists.
void next_human_capital(ForwardStep& f) {
  const JobOptions& o = f.job.options;
  PopulationStore& p = f.job.population;
  const ForwardStepContext& s = f.s;
  const OptionRecord& w2 = o.WageEquation2Parameters;
  const OptionRecord& we = o.WageEquationParameters;
  const double H0 = p.humcap(f.h, f.g);
  const double e1 = table_at(f.job.innovations.wage_shocks, "wage shocks (innovation 1)", f.h,
                             f.work.age_index + 1);
  const double a = p.age(f.h, f.g);
  const double t = nint(s.training_now + 0.01) == 1 ? 1.0 : 0.0;
  const int lvl = s.education_level;

  double next;
  if (w2(1) > 0.5) {
    // The floor keeps the logarithm finite when human capital is zero. The terms in z are then log
    // changes, so z = 0.05 raises human capital by about 5 percent.
    const double l = std::log(std::max(H0, 1e-6));
    const bool single_now = p.na(f.h, f.g) < 1.5, single_next = p.na(f.h, f.g1) < 1.5;
    double z;
    // The coefficients depend on the household both now and next period: staying single, forming a
    // couple, becoming single or staying a couple. Only the two unchanged cases use employment and
    // squared age.
    if (single_now && single_next) {
      const int E = nint(p.emp1(f.h, f.g));
      z = w2(3) * a + w2(4) * a * a + w2(5) * (E == 1) + w2(6) * (E == 0) + w2(9) +
          level_term(w2, 48, lvl) + w2(57) * t + w2(10) * e1;
    } else if (single_now) {
      z = w2(46) + w2(45) + w2(38) * a + level_term(w2, 90, lvl) + w2(99) * t + w2(47) * e1;
    } else if (single_next) {
      z = w2(35) + w2(34) + w2(27) * a + level_term(w2, 76, lvl) + w2(85) * t + w2(36) * e1;
    } else {
      const int E = nint(p.emp1(f.h, f.g) + p.emp2(f.h, f.g));
      z = w2(12) * a + w2(13) * a * a + w2(14) * (E == 3) + w2(15) * (E == 2) + w2(16) * (E == 1) +
          w2(17) * (E == 0) + w2(24) + level_term(w2, 62, lvl) + w2(71) * t + w2(25) * e1;
    }
    next = std::exp(l + z);
  } else if (we(1) > 0.5) {
    if (we(21) < 0.0)
      fatal_stop({"element 21 of WageEquationParameters (variance of the human-capital shock) is " +
                      std::to_string(we(21)),
                  "expected a variance of 0 or more"});
    next = we(22) * H0 + std::sqrt(we(21)) * e1;
    if (we(23) > 0.5) {
      const AgeSchedules& sch = o.schedules;
      const Vec1<double>& weights =
          o.ModelOptions(18) > 0.5 && p.na(f.h, f.g) > 1.5 ? sch.column2 : sch.column1;
      // Learning adds time spent in training and work, weighted by age, so training_time and
      // work_time must be final before this point.
      next += (s.training_time + s.work_time) *
              table_at(weights, "AgeSchedules learning weights", f.work.age_index);
    }
  } else {
    WageProfileCase c;
    c.age = age(f);
    c.calendar_year = year(f);
    c.education_level = lvl;
    c.student = s.student_now;
    c.self_employed = s.semp_now;
    c.public_sector = s.pubsec_now;
    c.adults = p.na(f.h, f.g);
    c.humcap = H0;
    c.employment = s.training_time + s.work_time;
    c.draw = e1;
    c.student_next = s.student_next;
    c.stage_ends_now = s.education_stage_ends;
    c.self_employed_next = s.semp_next;
    c.public_sector_next = s.pubsec_next;
    c.adults_next = p.na(f.h, f.g1);
    next = compute_wage_from_profiles(f.job, c);
  }
  // Human capital is set to zero once the next age passes the last working age, whichever law
  // applied. The value is still computed first, so its shocks and tables must cover that age.
  p.humcap(f.h, f.g1) =
      nint(p.age(f.h, f.g1)) > last_work_age(f) ? 0.0 : within_next_bounds(f, 2, next);
}

// Converts next-period human capital into a wage under the same option order as
// next_human_capital, because the stored value has a different meaning in each case. It must
// therefore run after that function.
void compute_expected_next_wage(ForwardStep& f) {
  const JobOptions& o = f.job.options;
  const PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const OptionRecord& w2 = o.WageEquation2Parameters;
  const OptionRecord& we = o.WageEquationParameters;
  const double H1 = p.humcap(f.h, f.g1);
  // Combined multiplier for all three cases: a retirement penalty of 0.1, health factor 0.95 and
  // growth 1.02, with no further adjustment, give 0.9 * 0.95 * 1.02 = 0.872.
  const double R =
      (1.0 - s.retirement_ramp_value) * s.non_graduate_factor * s.health_factor * s.growth_index;
  const bool couple_next = p.na(f.h, f.g1) > 1.5;
  if (w2(1) > 0.5) {
    s.expected_next_wage =
        p.na(f.h, f.g1) < 1.5 ? H1 * R : H1 * std::exp(age(f) * w2(22) + w2(19)) * R;
    return;
  }
  if (we(1) <= 0.5) {
    s.expected_next_wage = H1 * R * (couple_next ? o.CouplesParameters(12) : 1.0);
    return;
  }
  const bool education = o.ModelOptions(62) > 0.5;
  const int k = s.education_level;
  double b = we(13);
  // A value within 0.01 of 1 counts as a completed course and replaces the ordinary level premium.
  // Otherwise level 1 is the reference and adds nothing, while level 2 adds element 7.
  if (o.ModelOptions(64) > 0.5 && std::abs(1.0 - s.training_next) < 0.01) {
    b += we(6);
    if (education) b += we(41 + k);
  } else if (education && k >= 2) {
    b += we(5 + k);
  }
  const double a1 = p.age(f.h, f.g1);
  const double effect = p.ind_eff.present() ? p.ind_eff(f.h, f.g1) : 0.0;
  const double age_term = we(24) < 0.5
                              ? we(14) * a1 + we(15) / (a1 + we(16))
                              : table_at(f.job.derived.WageFactorProfiles(1), "WageFactorProfiles",
                                         f.work.age_index + 1, year_index(f) + 1);
  double q = 0.0;
  if (we(4) > 0.5) {
    if (we(20) < 0.0)
      fatal_stop(
          {"element 20 of WageEquationParameters (variance of the individual wage effect) "
           "is " +
               std::to_string(we(20)),
           "expected a variance of 0 or more"});
    q = std::sqrt(we(20)) * table_at(f.job.innovations.second_wage_shocks,
                                     "wage effect draws (innovation 2)", f.h, f.work.age_index + 1);
  }
  // Human capital enters here as a log term, inside the exponential, unlike the two cases above.
  // The limits apply before R, so the final wage may lie outside them; if they cross, the upper
  // one wins.
  const double wage =
      std::min(o.StatePensionOptions(8),
               std::max(o.StatePensionOptions(7), std::exp(q + H1 + b + age_term + effect)));
  s.expected_next_wage = wage * R;
}
