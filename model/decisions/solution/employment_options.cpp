/*
 * Turns a combination number and a training option into each adult's employment code, earnings
 * factor, hours and time costs, and judges whether the combination is feasible. The cell constants
 * are built first, since the decoding reads health states checked there and an hourly wage floor
 * worked out there. Decoding then applies the rules on codes, health and care, and returns early
 * when one fails. Otherwise the hours and factors are filled for a single or a couple, and the
 * minimum-wage test runs last because it needs both. Nothing is kept between calls: the job and
 * cell are only read, and results go into the caller's record.
 */
#include "decisions/solution/employment_options.h"

#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/budget/tax_interface_tables.h"
#include "numerics/state_switches.h"

namespace {

[[noreturn]] void stop_unrecognised() {
  fatal_stop({"employment option not recognised"});
}

// Guards the later read of HealthOptions(14 + state): the state must lie in 1..states and the
// element must also exist in the record.
void check_health_index(const Job& job, int state, int adult) {
  const int states = nint(job.options.HealthOptions(1));
  if (state < 1 || state > states || 14 + state > job.options.HealthOptions.length())
    fatal_stop({format("the health state %d of adult %d of a grid cell cannot index the highest "
                       "employment option of HealthOptions element 14 + state: the job has %d "
                       "health states (HealthOptions element 1)",
                       state, adult, states)});
}

// An intermediate option 0 < e < T is part time or an hours fraction.
bool part_time_modelled(const OptionRecord& E) { return E(1) > 0.5 && E(2) > 0.5; }
bool fractions_modelled(const OptionRecord& E) { return E(22) > 0.5; }

// F1 and F2 are the full-time earnings factors of adults 1 and 2, PTF and X their part-time ones.
// H1 and H2 are the longer-worked and second full-time hours, HP the part-time hours.
struct CoupleConstants {
  double F1 = 0, F2 = 0, PTF = 0, X = 0, H1 = 0, H2 = 0, HP = 0;
};

CoupleConstants couple_constants(const Job& job, const EmploymentCell& cell, double b) {
  const JobOptions& o = job.options;
  const OptionRecord& W2 = o.WageEquation2Parameters;
  const OptionRecord& W = o.WageEquationParameters;
  const OptionRecord& C = o.CouplesParameters;
  const double hours_per_week = o.EmploymentOptions(6);
  const double age = cell.age;
  CoupleConstants k;
  // The order sets precedence: the second wage equation wins when both are switched on, and the
  // age profile applies when neither is. Here and in the profile branch F1 and F2 sum to 1, and X
  // is what a part-time adult 2 adds to F1.
  if (W2(1) > 0.5) {
    k.F1 = std::exp(age * W2(22) + W2(19));
    k.F2 = 1.0 - k.F1;
    k.PTF = std::exp(age * W2(23) + W2(20));
    k.X = std::exp(age * W2(21) + W2(18)) - k.F1;
    // The share splits one full-time budget b: with a share of 0.6 and b = 0.4, H1 is 0.24 and H2
    // is 0.16.
    k.H1 = C(11) * b;
    k.H2 = (1.0 - C(11)) * b;
    k.HP = C(13) * b;
  } else if (W(1) > 0.5) {
    k.F1 = 1.0;
    k.F2 = 1.0;
    k.PTF = std::exp(W(12));
    k.X = std::exp(W(34));
    // This model ignores b, which is 0 under it, and takes weekly hours over twice the standard
    // week: 40 hours in a 40-hour week give 0.5 per adult, so two full-time adults sum to 1.
    k.H1 = W(26) / (2.0 * hours_per_week);
    k.H2 = k.H1;
    k.HP = W(27) / (2.0 * hours_per_week);
  } else {
    k.F1 = C(12);
    k.F2 = 1.0 - C(12);
    k.PTF = o.schedules.column17(cell.period);
    k.X = C(10) - C(12);
    k.H1 = C(11) * b;
    k.H2 = (1.0 - C(11)) * b;
    k.HP = C(13) * b;
  }
  return k;
}

void single_hours(const Job& job, const EmploymentCell& cell, double b, bool exogenous,
                  EmploymentOption& r) {
  const JobOptions& o = job.options;
  const OptionRecord& E = o.EmploymentOptions;
  const OptionRecord& W = o.WageEquationParameters;
  const OptionRecord& W2 = o.WageEquation2Parameters;
  const double cost = o.SinglesParameters(5);
  const int T = cell.option_count - 1;
  r.factor2 = 0.0;
  if (exogenous) {
    // Employment is forced here, so the decoded code is overwritten with 1 even when the job has a
    // single option.
    r.e = 1, r.factor1 = 1.0, r.hours = b, r.work_cost = cost;
  } else if (r.e == 0) {
    // Tested before the full-time case because with one option T is 0, and code 0 must then mean
    // not working.
    r.factor1 = 0.0, r.hours = 0.0, r.work_cost = 0.0;
  } else if (r.e == T) {
    r.factor1 = 1.0, r.work_cost = cost;
    r.hours = W(1) > 0.5 && W2(1) <= 0.5 ? W(26) / E(6) : b;
  } else if (part_time_modelled(E)) {
    r.work_cost = cost;
    if (W2(1) > 0.5) {
      r.factor1 = std::exp(cell.age * W2(8) + W2(7));
      r.hours = b * o.SinglesParameters(6);
    } else if (W(1) > 0.5) {
      r.factor1 = std::exp(W(12));
      r.hours = W(27) / E(6);
    } else {
      r.factor1 = o.schedules.column16(cell.period);
      r.hours = b * o.SinglesParameters(6);
    }
  } else if (fractions_modelled(E)) {
    // Factor and hours scale alike: with three options T is 2, so code 1 gives a factor of 0.5 and
    // hours of b / 2.
    r.factor1 = static_cast<double>(r.e) / T;
    r.hours = b * r.e / T;
    r.work_cost = cost;
  } else {
    stop_unrecognised();
  }
}

enum class Kind { kNone, kFull, kPart, kFraction };

// Code 0 is tested before T for the same reason as in single_hours. Part time takes precedence
// over fractions when both are switched on, and an intermediate code with neither stops the run.
Kind kind_of(const OptionRecord& E, int code, int T) {
  if (code == 0) return Kind::kNone;
  if (code == T) return Kind::kFull;
  if (part_time_modelled(E)) return Kind::kPart;
  if (fractions_modelled(E)) return Kind::kFraction;
  stop_unrecognised();
}

void couple_hours(const Job& job, const EmploymentCell& cell, double b, bool exogenous,
                  EmploymentOption& r) {
  const OptionRecord& E = job.options.EmploymentOptions;
  const CoupleConstants k = couple_constants(job, cell, b);
  const double c = job.options.CouplesParameters(5);
  const int T = cell.option_count - 1;
  double L1 = 0.0, L2 = 0.0;
  if (exogenous) {
    r.e = 1, r.f = 1;
    // Both adults get H1, so the unit's hours are twice H1 and not b: 0.48 for a share of 0.6 and
    // b = 0.4.
    r.factor1 = k.F1, r.factor2 = k.F2, L1 = k.H1, L2 = k.H1, r.work_cost = c;
    r.hours = L1 + L2;
    return;
  }
  const Kind a1 = kind_of(E, r.e, T);
  Kind a2 = kind_of(E, r.f, T);
  if (a1 == Kind::kPart && a2 == Kind::kFraction) a2 = Kind::kPart;
  // With one option these are 0 / 0 and not a number, which does no harm because only the fraction
  // cases read them.
  const double fe = static_cast<double>(r.e) / T, ff = static_cast<double>(r.f) / T;
  switch (a1) {
    case Kind::kNone:
      r.factor1 = 0.0, L1 = 0.0;
      switch (a2) {
        case Kind::kNone: r.factor2 = 0.0, L2 = 0.0; break;
        // An adult 2 who works alone takes the longer hours H1 but keeps the own factor F2. With a
        // share of 0.6 and b = 0.4 that is 0.24 hours, not 0.16.
        case Kind::kFull: r.factor2 = k.F2, L2 = k.H1; break;
        case Kind::kPart: r.factor2 = k.X, L2 = k.HP; break;
        case Kind::kFraction: r.factor2 = k.F2 * ff, L2 = k.H1 * ff; break;
      }
      // The fixed cost is c / 2 for each working adult, whatever the hours.
      r.work_cost = a2 == Kind::kNone ? 0.0 : c / 2.0;
      break;
    case Kind::kFull:
      r.factor1 = k.F1, L1 = k.H1;
      switch (a2) {
        case Kind::kNone: r.factor2 = 0.0, L2 = 0.0; break;
        case Kind::kFull: r.factor2 = k.F2, L2 = k.H2; break;
        case Kind::kPart: r.factor2 = k.X, L2 = k.HP; break;
        case Kind::kFraction: r.factor2 = k.F2 * ff, L2 = k.H2 * ff; break;
      }
      r.work_cost = a2 == Kind::kNone ? c / 2.0 : c;
      break;
    case Kind::kPart:
      r.factor1 = k.PTF, L1 = k.HP;
      switch (a2) {
        case Kind::kNone: r.factor2 = 0.0, L2 = 0.0; break;
        case Kind::kFull: r.factor2 = k.F2, L2 = k.H1; break;
        case Kind::kPart:
        case Kind::kFraction: r.factor2 = k.X, L2 = k.HP; break;
      }
      r.work_cost = a2 == Kind::kNone ? c / 2.0 : c;
      break;
    case Kind::kFraction: {
      // The adult with the larger fraction takes H1 as the base and the other H2; a tie goes to
      // adult 1. With T = 3, e = 1 and f = 2, L1 is H2 / 3 and L2 is 2 H1 / 3.
      const bool first_longer = r.e >= r.f;
      r.factor1 = k.F1 * fe;
      L1 = (first_longer ? k.H1 : k.H2) * fe;
      if (r.f == 0) {
        r.factor2 = 0.0, L2 = 0.0, r.work_cost = c / 2.0;
      } else {
        r.factor2 = k.F2 * ff;
        L2 = (first_longer ? k.H2 : k.H1) * ff;
        r.work_cost = c;
      }
      break;
    }
  }
  r.hours = L1 + L2;
}

// Hours of each adult of a couple, recomputed for the minimum-wage test.
void couple_adult_hours(const Job& job, const EmploymentCell& cell, double b, const EmploymentOption& r,
                        double& L1, double& L2) {
  const OptionRecord& E = job.options.EmploymentOptions;
  const CoupleConstants k = couple_constants(job, cell, b);
  const int T = cell.option_count - 1;
  // The option record holds only the sum of the hours, so the split is derived again. These cases
  // must match couple_hours, or the test would divide earnings by hours the unit does not work.
  const Kind a1 = kind_of(E, r.e, T);
  Kind a2 = kind_of(E, r.f, T);
  if (a1 == Kind::kPart && a2 == Kind::kFraction) a2 = Kind::kPart;
  const double fe = static_cast<double>(r.e) / T, ff = static_cast<double>(r.f) / T;
  const bool first_longer = r.e >= r.f;
  switch (a1) {
    case Kind::kNone: L1 = 0.0; break;
    case Kind::kFull: L1 = k.H1; break;
    case Kind::kPart: L1 = k.HP; break;
    case Kind::kFraction: L1 = (first_longer ? k.H1 : k.H2) * fe; break;
  }
  switch (a2) {
    case Kind::kNone: L2 = 0.0; break;
    case Kind::kFull: L2 = a1 == Kind::kFull ? k.H2 : k.H1; break;
    case Kind::kPart: L2 = k.HP; break;
    case Kind::kFraction:
      L2 = a1 == Kind::kFull ? k.H2 * ff : a1 == Kind::kFraction ? (first_longer ? k.H2 : k.H1) * ff
                                                                 : k.H1 * ff;
      break;
  }
}

// The minimum-wage test. Under the profile wage model the earnings state is
// a full-time weekly wage rate: the hourly wage is F Q over the adult's hours
// relative to full time b and the standard week. Under the estimated wage
// model b is 0 and the state is a log hourly wage, so the hourly wage is
// tested directly as F exp(state) (1 - f4) f6 f8 f9.
bool below_minimum_wage(const Job& job, const EmploymentCell& cell, double b, double state,
                        const EmploymentOption& r, bool exogenous) {
  const JobOptions& o = job.options;
  const OptionRecord& E = o.EmploymentOptions;
  const double w = cell.hourly_floor;
  const bool estimated = o.WageEquationParameters(1) >= 0.5;
  if (estimated) {
    const double hourly = std::exp(state) * cell.wage_factor;
    if (r.e > 0 && w > r.factor1 * hourly) return true;
    if (cell.couple && r.f > 0 && w > r.factor2 * hourly) return true;
    return false;
  }
  if (!(b > 0.0)) return false;  // no standard week to relate the hours to
  const double Q = state * cell.wage_factor;
  // The check on r.e comes first and keeps zero hours out of the division. Under hours fractions
  // factor and relative hours cancel, so every fraction has the full-time hourly wage.
  if (!cell.couple) return r.e > 0 && w > r.factor1 * Q / ((r.hours / b) * E(36));
  double L1 = 0.0, L2 = 0.0;
  // The forced code 1 cannot go through kind_of: with one option T is 0, so 1 would not count as
  // full time. The hours are set as in the exogenous branch of couple_hours.
  if (exogenous) {
    const CoupleConstants k = couple_constants(job, cell, b);
    L1 = k.H1, L2 = k.H1;
  } else {
    couple_adult_hours(job, cell, b, r, L1, L2);
  }
  // Hours are measured against b / 2, an equal share of full time: H1 = 0.24 at b = 0.4 gives 1.2,
  // so this adult's weekly earnings are spread over more than a standard week.
  if (r.e > 0 && w > r.factor1 * Q / ((2.0 * L1 / b) * E(37))) return true;
  if (r.f > 0 && w > r.factor2 * Q / ((2.0 * L2 / b) * E(37))) return true;
  return false;
}

}  // namespace

EmploymentCell make_employment_cell(const Job& job, int age, int period, int pension_age1,
                                    double adults, int education_type, bool self_employed,
                                    bool student, int health1, int health2, bool carer,
                                    double wage_factor, int year_row) {
  const JobOptions& o = job.options;
  const OptionRecord& E = o.EmploymentOptions;
  EmploymentCell c;
  // At least one option keeps the remainder and division by n in the decoding defined.
  c.option_count = std::max(1, job.settings.labour_choice_count);
  c.adults = adults;
  c.couple = adults > 1.5 && o.ModelOptions(18) >= 0.5;
  c.education_type = education_type;
  c.self_employed = self_employed;
  c.student = student;
  c.health1 = health1;
  c.health2 = health2;
  c.health_state_count = nint(o.HealthOptions(1));
  c.health_dimension = state_switch::health_is_state_at(o, age);
  c.carer_dimension = o.HealthOptions(5) > 0.5;
  c.carer = carer;
  c.wage_factor = wage_factor;
  c.age = age;
  c.period = period;
  c.pension_age1 = pension_age1;
  // The caps are indexed by health only when health is a state of this age, so other ages may
  // carry any value.
  if (c.health_dimension) {
    check_health_index(job, health1, 1);
    if (c.couple) check_health_index(job, health2, 2);
  }
  c.minimum_wage_test = E(5) > 0.5 && !self_employed;
  if (c.minimum_wage_test) {
    // The first age limit above the age wins, so the limits are expected in rising order; ages
    // past all three use element 46 and column 4.
    int element = 46, column = 4;
    if (age < nint(E(38))) element = 43, column = 1;
    else if (age < nint(E(39))) element = 44, column = 2;
    else if (age < nint(E(40))) element = 45, column = 3;
    c.hourly_floor = E(element) * financial_year_value(job, year_row, column, "the minimum wage");
  }
  return c;
}

double EMP_TRAINING_ID(const Job& job, const EmploymentCell& cell, int i, int t, double b,
                       double earnings_state, EmploymentOption& r) {
  const JobOptions& o = job.options;
  const OptionRecord& E = o.EmploymentOptions;
  const OptionRecord& Ed = o.EducationOptions;
  const OptionRecord& H = o.HealthOptions;
  const int n = cell.option_count;
  const int T = n - 1;
  // Clears whatever an earlier combination left in a reused record, since the early return fills
  // only some fields.
  r = EmploymentOption{};
  if (!cell.couple) {
    r.e = i - 1;
    r.f = 0;
  } else {
    // Adult 1's code runs fastest: with n = 2, i = 3 gives e = 0, f = 1 and i = 4 gives e = 1, f =
    // 1.
    r.e = (i - 1) % n;
    r.f = (i - 1) / n;
  }

  // Training share and time cost.
  const bool kind1 = t == 1 && Ed(20) > 0.5;
  if (t > 0) {
    r.training_share = kind1 ? 1.0 / Ed(24) : 1.0 / Ed(23);
    // Unless costs differ by education, every type reads the first element of its block, such as
    // 90 for a couple in the second kind of training.
    const int k = o.ModelOptions(62) <= 0.5 ? 1 : cell.education_type;
    const int base = cell.couple ? (kind1 ? 94 : 89) : (kind1 ? 84 : 79);
    r.training_cost = Ed(base + k);
  }

  // Feasibility.
  bool bad = false;
  if (t > 0 && !kind1 && r.e == T && Ed(16) < 0.5) bad = true;
  // Adult 2 may work more than adult 1 only with training time above 0.01, or when E(3) is on and
  // adult 1 does not work.
  if (r.f > r.e && r.training_share <= 0.01 && !(E(3) > 0.5 && r.e == 0)) bad = true;
  if (cell.student) {
    if (r.e == T && Ed(8) > 0.5) bad = true;
    if (r.e > 0 && Ed(7) > 0.5) bad = true;
  }
  if (cell.health_dimension) {
    const int limit = nint(H(12));
    if (r.e > 0 && cell.health1 > limit) bad = true;
    else if (r.f > 0 && cell.health2 > limit) bad = true;
    // The caps by health state are read only where the job puts them in use
    // (HealthOptions 45), as the simulation's backward step reads them: a job
    // that leaves them unset would otherwise cap every state at option 0 and
    // no one with health a state would ever work.
    if (H(45) > 0.5) {
      if (r.e > nint(H(14 + cell.health1))) bad = true;
      if (cell.adults > 1.5 && o.ModelOptions(18) > 0.5 && r.f > nint(H(14 + cell.health2)))
        bad = true;
    }
  }
  if (cell.carer_dimension && cell.carer) {
    r.care_time = H(27) / cell.adults;
    const int limit = nint(H(26));
    // In a couple one adult within the limit is enough: at limit 0, codes (1, 0) pass and (1, 1)
    // fail.
    if (!cell.couple ? r.e > limit : std::min(r.e, r.f) > limit) bad = true;
  }
  if (bad) {
    r.infeasible = true;
    // Hours, factors and work cost are still 0 at this point, so leisure loses only training and
    // care time.
    r.leisure = 1.0 - r.training_cost - r.care_time;
    return r.leisure;
  }

  const bool exogenous = E(1) < 0.5 && E(3) < 0.5 && cell.age < cell.pension_age1;
  if (!cell.couple)
    single_hours(job, cell, b, exogenous, r);
  else
    couple_hours(job, cell, b, exogenous, r);

  if (cell.minimum_wage_test && below_minimum_wage(job, cell, b, earnings_state, r, exogenous)) {
    // Hours and work cost are cleared so that the leisure below matches that of the other
    // infeasible combinations; the earnings factors stay filled.
    r.infeasible = true;
    r.hours = 0.0;
    r.work_cost = 0.0;
  }
  r.leisure = 1.0 - r.hours - r.training_cost - r.work_cost - r.care_time;
  return r.leisure;
}
