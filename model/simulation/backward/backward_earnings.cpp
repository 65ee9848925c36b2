/*
 * Works out one row's earnings for a step that goes back in time, from the column after to the
 * current one. The preparation fills the step's context with the statuses and the wage factors.
 * The earnings step then inverts the wage dynamics to get this year's human capital, and from it
 * the wage rate, earnings, leisure and labour income. Business wealth comes last, since its
 * inversion reads the labour income just stored. The context and the store carry the results
 * between the three, so they must run in that order.
 */
#include "simulation/backward/backward_earnings.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/event_table_reads.h"
#include "events/minimum_wage.h"
#include "numerics/employment_hours.h"
#include "parameters/wage_rules.h"

namespace {

// Stops the run with the row and the divisor named, before a division by 0 could put an infinity
// or a NaN into the store.
[[noreturn]] void zero_divisor(const char* what, int row) {
  fatal_stop({std::string("backward step of row ") + std::to_string(row) + ": " + what +
                  " is 0",
              "a nonzero value is expected - please revise model parameters and restart"});
}

// Column 1 of a two-year profile before the first year, column 2 from the
// second year on, a linear blend between.
double blended_profile(const Array3<double>& profile, const char* name, int age_idx, int slot,
                       int year, int first_year, int second_year, int row) {
  const double first = table_at(profile, name, age_idx, slot, 1);
  const double second = table_at(profile, name, age_idx, slot, 2);
  if (year < first_year) return first;
  if (year >= second_year) return second;
  if (second_year == first_year) zero_divisor("the difference of the two profile years", row);
  // With profile years 2010 and 2014, the year 2013 gives theta 0.75, so values 0.8 and 1.0 blend
  // to 0.95.
  const double theta = static_cast<double>(year - first_year) / (second_year - first_year);
  return (1.0 - theta) * first + theta * second;
}

// Tables of the profile-based inversion for the unit's group.
struct WageGroup {
  // The pointers lead into the job's derived tables, so a group must not outlive the job.
  const Array2<double>* factor;
  const Array2<double>* level;
  const Array2<double>* variance;
  double g;
};

// Self-employment is tested first and overrides both the education class and the public sector.
WageGroup wage_group(const Job& job, const BackwardStepContext& x, bool couple) {
  const JobOptions& o = job.options;
  const DerivedParameters& d = job.derived;
  if (x.semp_now > 0.5) {
    const int pair = couple ? 3 : 1;
    return {&d.WageFactorProfiles(couple ? 14 : 13), &d.SelfEmployedWageProfiles(pair),
            &d.SelfEmployedWageProfiles(pair + 1),
            couple ? o.SelfEmploymentOptions(19) : o.SelfEmploymentOptions(18)};
  }
  // Education classes: 0 all (no education modelled), 1 graduate, 2 non-graduate.
  const int cls = o.ModelOptions(62) <= 0.5 ? 0 : (x.graduate > 0.5 ? 1 : 2);
  // Factor tables: singles, couples of all, then non-graduates, then graduates.
  const int factor_of_class[3] = {1, 5, 3};
  // A graduate couple in the public sector gets 5 + 1 + 6 = 12; a non-graduate single outside it
  // gets 3.
  const int factor = factor_of_class[cls] + (couple ? 1 : 0) + (x.pubsec_now > 0.5 ? 6 : 0);
  // Pairs: singles all, graduate, non-graduate, then couples in that order.
  const int pair = 1 + 2 * (3 * (couple ? 1 : 0) + cls);
  // The pair number is the level table and the next number its variance table: a graduate couple
  // has 1 + 2 * (3 + 1) = 9, and so reads 9 and 10.
  const auto& family = x.pubsec_now > 0.5 ? d.PublicEmployeeWageProfiles : d.EmployeeWageProfiles;
  const OptionRecord& p = couple ? o.CouplesParameters : o.SinglesParameters;
  return {&d.WageFactorProfiles(factor), &family(pair), &family(pair + 1),
          cls == 1 ? p(2) : p(3)};
}

double indicator(bool condition) { return condition ? 1.0 : 0.0; }

// Human capital of the target column by the estimated equation.
double equation_humcap(const BackwardStep& b, double h_next, double eps) {
  // The equation gives the growth x of log human capital from this year to the next, so going back
  // subtracts it. Which coefficients apply depends on the number of adults in both years.
  const JobOptions& o = b.job.options;
  const OptionRecord& w = o.WageEquation2Parameters;
  const PopulationStore& s = b.job.population;
  const double n = s.na(b.row, b.c), n1 = s.na(b.row, b.c + 1);
  const double a = s.age(b.row, b.c);
  const int L = b.x.education_level;
  // The terms start one after `first`: level_terms(48) reads elements 49 to 53. An education level
  // outside 1 to 5 adds nothing.
  auto level_terms = [&](int first) {
    double sum = 0.0;
    for (int l = 1; l <= 5; ++l) sum += indicator(L == l) * w(first + l);
    return sum;
  };
  double x;
  if (n < 1.5 && n1 < 1.5) {
    const int e = nint(s.emp1(b.row, b.t));
    x = w(3) * a + w(4) * a * a + indicator(e == 1) * w(5) + indicator(e == 0) * w(6) + w(9) +
        level_terms(48) + w(10) * eps;
  } else if (n > 1.5 && n1 < 1.5) {
    x = w(46) + w(45) + w(38) * a + level_terms(90) + w(47) * eps;
  } else if (n < 1.5 && n1 > 1.5) {
    x = w(35) + w(34) + w(27) * a + level_terms(76) + w(36) * eps;
  } else {
    // The two employment codes are summed, so the pair is placed by its total, whichever adult
    // holds which code.
    const int E = nint(s.emp1(b.row, b.t) + s.emp2(b.row, b.t));
    x = w(12) * a + w(13) * a * a + indicator(E == 3) * w(14) + indicator(E == 2) * w(15) +
        indicator(E == 1) * w(16) + indicator(E == 0) * w(17) + w(24) + level_terms(62) +
        w(25) * eps;
  }
  // The logarithm needs h_next above 0, which the caller ensures with its floor.
  return std::exp(std::log(h_next) - x);
}

// Human capital of the target column from the wage profiles of the group.
double profile_humcap(const BackwardStep& b, double h_next, double eps) {
  const Job& job = b.job;
  const JobOptions& o = job.options;
  const PopulationStore& s = job.population;
  const BackwardStepContext& x = b.x;
  const double n = s.na(b.row, b.c), n1 = s.na(b.row, b.c + 1);
  // With the couples option off, a row of two adults is still treated as a single.
  const bool couple = !(n < 1.5 || o.ModelOptions(18) < 0.1);
  const WageGroup grp = wage_group(job, x, couple);
  const int p = x.age_index, yi = x.year_index;
  // The first factor is this year's and the other three values are next year's, so the tables must
  // reach one age and one year beyond the current ones.
  const double e = table_at(*grp.factor, "WageFactorProfiles", p, yi);
  const double f = table_at(*grp.factor, "WageFactorProfiles", p + 1, yi + 1);
  const double d = table_at(*grp.level, "wage profile level", p + 1, yi + 1);
  const double m = table_at(*grp.variance, "wage profile variance", p + 1, yi + 1);
  const double bS = couple ? o.CouplesParameters(1) : o.SinglesParameters(1);
  const Vec1<double>& ages = couple ? o.schedules.column2 : o.schedules.column1;
  const double bR = table_at(ages, "AgeSchedules", p);
  // Next year's human capital is put on the scale of this year's kind of unit before the
  // inversion. With a factor of 1.6, a single who has 800 next year as part of a couple is
  // inverted from 500; a couple that becomes a single goes the other way.
  if (o.ModelOptions(18) > 0.1) {
    const double factor = o.CouplesParameters(6);
    if (n < 1.5 && n1 > 1.5) {
      if (factor == 0.0) zero_divisor("CouplesParameters element 6", b.row);
      h_next /= factor;
    } else if (n > 1.5 && n1 < 1.5) {
      h_next *= factor;
    }
  }
  if (d == 0.0) zero_divisor("the wage profile level of the next age", b.row);
  if (bS == 0.0) zero_divisor("the human-capital persistence (element 1 of the unit's parameters)",
                              b.row);
  const double g = grp.g, lh = std::log(h_next);
  // Solves next year's log human capital for this year's. With g at 0 the log is e + (lh - f - bR
  // * hours_ratio) / bS: for e = f = 6, bS = 0.9, lh = 6.09 and no hours effect it is 6.1. The
  // terms in g take out the part due to the shock.
  return std::exp((lh - f + e * bS - bR * x.hours_ratio - g * g / d * (lh - m) -
                   g * (d - g * g) / d * eps) /
                  bS);
}

}  // namespace

void prepare_backward_earnings(BackwardStep& b) {
  Job& job = b.job;
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  BackwardStepContext& x = b.x;
  const int row = b.row, c = b.c;

  // Going back, individual efficiency is taken over unchanged from the column after, and training
  // is set to none.
  if (o.ModelOptions(64) > 0.5) {
    if (s.training.present()) s.training(row, c) = 0.0;
    if (s.traintime.present()) s.traintime(row, c) = 0.0;
    if (s.ind_eff.present()) s.ind_eff(row, c) = s.ind_eff(row, c + 1);
  }
  x.pubsec_now = o.EmploymentOptions(7) > 0.5 ? held_or_zero(s.pubsec, row, c) : 0.0;
  if (o.SelfEmploymentOptions(1) > 0.5) {
    x.semp_now = held_or_zero(s.semp, row, c);
    x.semp_next = held_or_zero(s.semp, row, c + 1);
  } else {
    x.semp_now = x.semp_next = 0.0;
  }
  x.student_now = held_or_zero(s.student, row, c);
  x.student_next = held_or_zero(s.student, row, c + 1);
  x.wage_offer_now = s.wage_offer.present() ? s.wage_offer(row, c) : 1.0;

  const OptionRecord& eo = o.EmploymentOptions;
  x.retirement_penalty = 0.0;
  if (eo(8) > 0.5 && s.ret(row, b.t) > 0.5) {
    x.retirement_penalty = retirement_wage_penalty(eo, x.age);
  }

  const DerivedParameters& d = job.derived;
  const bool education = o.ModelOptions(62) > 0.5;
  const bool graduate = x.graduate > 0.5;
  // Without education classes series 7 serves everyone; with them graduates read 9 and the others
  // 8.
  const int series = !education ? 7 : (graduate ? 9 : 8);
  x.year_factor = table_at(d.MacroYearSeries(series), "MacroYearSeries", x.year_index);

  // The factors are multiplied together later, so 1 leaves the wage as it is.
  x.education_factor = 1.0;
  if (education && !graduate && o.EducationOptions(10) > 0.5)
    x.education_factor = blended_profile(d.NonGraduateWageProfile, "NonGraduateWageProfile",
                                         x.age_index, x.education_level, x.year,
                                         job.settings.ng2_first_column,
                                         job.settings.ng2_last_column, row);

  x.health_factor = 1.0;
  const OptionRecord& ho = o.HealthOptions;
  // The age test is strict against one year less: with element 7 at 50, the factor applies from
  // age 50 on. Element 3 lifts the age limit.
  if (o.ModelOptions(45) > 0.5 && (nint(ho(7) - 1.0) < x.age || ho(3) > 0.5)) {
    const int state = s.hlthstate.present() ? nint(s.hlthstate(row, c)) : 1;
    const int y1 = job.settings.hl3_first_column, y2 = job.settings.hl3_last_column;
    x.health_factor = blended_profile(d.HealthWageProfile, "HealthWageProfile", x.age_index, state,
                                      x.year, y1, y2, row);
    // The row holds one health state, so the second adult of a couple enters with the factor of
    // state 1.
    if (o.ModelOptions(18) > 0.5 && s.na(row, c) > 1.5)
      x.health_factor *= blended_profile(d.HealthWageProfile, "HealthWageProfile", x.age_index, 1,
                                         x.year, y1, y2, row);
  }
}

void compute_backward_earnings(BackwardStep& b) {
  Job& job = b.job;
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  BackwardStepContext& x = b.x;
  const int row = b.row, c = b.c, t = b.t;
  const double n = s.na(row, c);

  EmploymentHoursAndShares hs;
  compute_employment_hours_and_shares(job, x.age, b.record(10), s.emp1(row, t), s.emp2(row, t), n,
                                      hs);
  // The hours ratio must be in the context before the inversion, which reads it from there.
  x.hours_ratio = hs.hours_ratio;
  x.hours1 = hs.hours1;
  x.hours2 = hs.hours2;
  x.share1 = hs.earnings_share1;
  x.share2 = hs.earnings_share2;

  // From this age on nothing is inverted or bounded: the human capital already stored for the
  // period is used as it stands.
  if (x.age < nint(o.ModelOptions(5))) {
    // The floor keeps the logarithms of the inversion finite when next year's human capital is 0
    // or less.
    const double h_next = std::max(0.000001, s.humcap(row, t + 1));
    // The shock is the one of the next age, since it acted on the way from this year to the next.
    const double eps = table_at(job.innovations.wage_shocks, "wage shock draws (innovation 1)", row,
                                x.age_index + 1);
    const bool leaves_study = x.student_now > 0.5 && x.student_next < 0.5;
    const bool changes_status = nint(x.semp_now) != nint(x.semp_next);
    // The estimated equation is applied whatever the status. The profiles are skipped for a row
    // that leaves study or changes self-employment status, whose stored value is then just held to
    // the bounds.
    if (o.WageEquation2Parameters(1) > 0.5)
      s.humcap(row, t) = equation_humcap(b, h_next, eps);
    else if (!leaves_study && !changes_status)
      s.humcap(row, t) = profile_humcap(b, h_next, eps);
    s.humcap(row, t) = std::max(x.humcap_lower, std::min(x.humcap_upper, s.humcap(row, t)));
  }
  x.humcap = s.humcap(row, t);

  // A penalty of 0.2, a health factor of 0.9 and a year factor of 1.5, with education at 1, scale
  // by 0.8 * 0.9 * 1.5 = 1.08.
  const double scale =
      (1.0 - x.retirement_penalty) * x.education_factor * x.health_factor * x.year_factor;
  double hc_wage = x.humcap;
  if (o.ModelOptions(18) > 0.5 && n > 1.5) {
    const OptionRecord& w = o.WageEquation2Parameters;
    hc_wage = w(1) > 0.5 ? x.humcap * std::exp(w(22) * x.age + w(19))
                         : x.humcap * o.CouplesParameters(12);
  }
  x.wage_rate = hc_wage * scale;
  // Earnings are shared out from human capital itself, so the couple adjustment above reaches the
  // wage rate alone.
  x.earnings1 = x.share1 * x.humcap * scale;
  x.earnings2 = x.share2 * x.humcap * scale;

  if (o.EmploymentOptions(5) > 0.5 && x.semp_now < 0.5) {
    const double mw = minimum_hourly_wage(job, x.age, x.year);
    const OptionRecord& eo = o.EmploymentOptions;
    if (n < 1.5) {
      if (x.hours1 > 0.0) {
        // The divisor turns the hours share into the hours that pay is spread over: a share of
        // 0.4, a full share of 0.4 and 40 hours give 40, so earnings of 280 are 7 an hour and fail
        // a minimum of 8.
        const double divisor = x.hours1 / o.SinglesParameters(8) * eo(36);
        if (mw > x.earnings1 / divisor || x.earnings1 < 5.0) {
          x.hours1 = 0.0;
          x.earnings1 = 0.0;
          // The stored code is cleared with the hours, so that readers of the store see the adult
          // as not working.
          s.emp1(row, t) = 0.0;
        }
      }
    } else {
      auto test_adult = [&](double& hours, double& earnings, StoreArray2& code) {
        if (!(hours > 0.0)) return;
        // The pair's time adds up to 1, so an adult's share is doubled before it is compared with
        // the full share.
        const double divisor = hours * 2.0 / o.CouplesParameters(8) * eo(37);
        if (mw > earnings / divisor || earnings < 5.0) {
          hours = 0.0;
          earnings = 0.0;
          code(row, t) = 0.0;
        }
      };
      // The adults are tested separately, so one can lose the job while the other keeps it.
      test_adult(x.hours1, x.earnings1, s.emp1);
      test_adult(x.hours2, x.earnings2, s.emp2);
    }
  }

  // This follows the minimum wage test so that an adult who lost the job there bears no cost of
  // working.
  double time_cost = 0.0;
  if (n < 1.5) {
    if (x.hours1 > 0.00001) time_cost = o.SinglesParameters(5);
  } else {
    if (x.hours1 > 0.00001) time_cost += o.CouplesParameters(5) * 0.5;
    if (x.hours2 > 0.00001) time_cost += o.CouplesParameters(5) * 0.5;
  }
  const double care = x.carer > 0.5 ? o.HealthOptions(27) / n : 0.0;
  // A single with hours of 0.4, a time cost of 0.05 and no care has leisure of 0.55.
  s.leis(row, t) = 1.0 - (x.hours1 + x.hours2) - time_cost - care;
  s.labinc(row, t) = x.earnings1 + x.earnings2;
}

void compute_backward_business_wealth(BackwardStep& b) {
  const JobOptions& o = b.job.options;
  PopulationStore& s = b.job.population;
  const OptionRecord& so = o.SelfEmploymentOptions;
  // Both options must be on and the row self-employed now; otherwise the stored business wealth is
  // left untouched.
  if (!(so(1) * so(3) > 0.5 && b.x.semp_now > 0.5) || !s.obw.present()) return;
  if (b.factors(3) == 0.0) zero_divisor("the business return factor", b.row);
  // The forward rule inverted: next year's business is this year's grown by
  // the return factor plus the share of labour income put into it, so
  // obw(t) = (obw(t + 1) - labinc(t) x share) / factor.
  const double v = (s.obw(b.row, b.t + 1) - s.labinc(b.row, b.t) * so(6)) / b.factors(3);
  // A business of 1 or less counts as none. With 1,100 next year, labour income of 500, a share of
  // 0.2 and a factor of 1.05, the result is 1,000 / 1.05, about 952.
  s.obw(b.row, b.t) = v > 1.0 ? v : 0.0;
}
