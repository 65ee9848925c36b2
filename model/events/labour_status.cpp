/*
 * Draws a unit's labour states for the next year from its present states, using one uniform number
 * per person and age. Options choose between a multinomial logit and rate tables; both return
 * probabilities conditional in the order the draw consumes them, so one drawing routine serves
 * both. The period-wide routine works out the outcomes in parallel, then writes them serially, a
 * couple's outcome going to both partners' rows. Periods must be run in rising order, because the
 * column one call writes supplies the lagged states of the next.
 */
#include "events/labour_status.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/nint.h"
#include "core/parallel_rows.h"
#include "events/event_table_reads.h"
#include "numerics/age_year_pension_ages.h"
#include "numerics/state_switches.h"

namespace {

// Health bears on the labour market only where it is a state of the age at
// which the offer is held, so the health bound (HealthOptions 12) never turns
// the health 1 of an age without health into a certain offer. The solve's
// out-turns read the bound on the same ages (where the health channel moves
// into the next age).
bool health_bears_on_offers(const JobOptions& o, int age) {
  return state_switch::health_is_state_at(o, age);
}

// Linear predictor of the logit block that starts at element f; the calendar
// year's effect is clamped to 1994..last_effect_year.
double logit_block(const OptionRecord& T, int f, int last_effect_year, double age, int year,
                   double S, double P, double R, double U, double t) {
  // The clamp also keeps the year term inside its block: for f = 4 and 2011 it reads element 4 +
  // 11 + 17 = 32, short of the constant at f + 30 = 34.
  const int y = std::clamp(year, 1994, last_effect_year);
  return T(f) * S * (1.0 - t) + T(f + 1) * S * t + T(f + 2) * P * (1.0 - t) + T(f + 3) * P * t +
         T(f + 4) * R * (1.0 - t) + T(f + 5) * R * t + T(f + 6) * U * (1.0 - t) + T(f + 7) * U * t +
         T(f + 8) * age + T(f + 9) * age * age + T(f + 11 + (y - 1994)) + T(f + 30);
}

void logit_probabilities(const Job& job, int age, int year, double t, const LabourState& previous,
                         LabourProbabilities& pi) {
  const JobOptions& o = job.options;
  const OptionRecord& T = o.TransitionOptions;
  if (nint(T(2)) != 1) {
    pi = {};
    fatal_stop(
        {"mlogit model variant invalid", "please adjust cell BY3 of the job file and restart"},
        "Press enter to exit");
  }
  const int s = nint(previous.semp), g = nint(previous.pubsec), w = nint(previous.wage_offer);
  // Indicators of last year's state, each multiplying its own pair of coefficients; t picks the
  // first of a pair at 0 and the second at 1. A private-sector employee is the case R, with an
  // offer held and neither flag set.
  const double S = s == 1, P = w == 1 && g == 1, R = w == 1 && s == 0 && g == 0, U = w == 0;
  const double e1 = std::exp(logit_block(T, 4, 2011, age, year, S, P, R, U, t));
  const double e2 = std::exp(logit_block(T, 36, 2012, age, year, S, P, R, U, t));
  const double e3 = std::exp(logit_block(T, 68, 2012, age, year, S, P, R, U, t));
  // The 1 is the base outcome's weight. The results are conditional, not joint: public sector is
  // weighed against the base alone, and no offer is divided by the chance of not being
  // self-employed. With e1 = 1, e2 = 1 and e3 = 2, D is 5, giving 0.2 self-employed, 1/2 public
  // sector and 0.4 / 0.8 = 0.5 no offer.
  const double D = 1.0 + e1 + e2 + e3;
  const double p1 = e1 / D, p3 = e3 / D;
  pi.self_employed = o.SelfEmploymentOptions(1) > 0.5 ? p1 : 0.0;
  pi.public_sector = o.EmploymentOptions(7) > 0.5 ? e2 / (1.0 + e2) : 0.0;
  pi.no_offer = o.EmploymentOptions(3) > 0.5 ? p3 / (1.0 - p1) : 0.0;
  pi.partner_no_offer = 0.0;
}

void rate_table_probabilities(const Job& job, int age, int year, int level, int health1,
                              int health2, const LabourState& previous, LabourProbabilities& pi) {
  const JobOptions& o = job.options;
  const LabourMarketRates& L = job.derived.LabourMarketRateProfiles;
  // Table indices count from 1, so the first modelled age and the first series year both map to 1.
  const int A = age - nint(o.ModelOptions(6)) + 1;
  const int Y = year - job.derived.first_series_year + 1;
  pi.public_sector = 0.0;
  pi.self_employed =
      o.SelfEmploymentOptions(1) > 0.5
          ? table_at(job.derived.SelfEmploymentAgeSexParameters, "SelfEmploymentAgeSexParameters",
                     A, previous.semp < 0.5 ? 1 : 2)
          : 0.0;
  double rho1, rho2;
  const double U1 = table_at(L.FinancialUnemploymentRatesA, "unemployment rates (pair A)", A, Y);
  // With separate partner rates on, the education options choose the table: pair A where education
  // plays no part, pair B from the level in EducationOptions(1) upwards, and the rates by level
  // below that. Otherwise both adults share the pair A rate.
  if (o.ModelOptions(18) > 0.1) {
    if (o.ModelOptions(62) < 0.5 || o.EducationOptions(3) < 0.5) {
      rho1 = U1;
      rho2 = table_at(L.SecondFinancialUnemploymentRatesA, "partner unemployment rates (pair A)", A,
                      Y);
    } else if (level >= nint(o.EducationOptions(1)) && o.EducationOptions(2) >= 0.5) {
      rho1 = table_at(L.FinancialUnemploymentRatesB, "unemployment rates (pair B)", A, Y);
      rho2 = table_at(L.SecondFinancialUnemploymentRatesB, "partner unemployment rates (pair B)", A,
                      Y);
    } else {
      rho1 =
          table_at(L.NonGraduateUnemploymentRates, "non-graduate unemployment rates", A, Y, level);
      rho2 = table_at(L.SecondNonGraduateUnemploymentRates,
                      "partner non-graduate unemployment rates", A, Y, level);
    }
  } else {
    rho1 = rho2 = U1;
  }
  if (!health_bears_on_offers(o, age)) {
    pi.no_offer = rho1;
    pi.partner_no_offer = rho2;
    return;
  }
  const int cap = nint(o.HealthOptions(12));
  // Scales the chosen rate by how far the health state's rate departs from the pair A rate,
  // whichever table rho came from. With rho 0.06, a health-state rate of 0.10 and a pair A rate of
  // 0.05, the result is 0.12. A state above the cap gives 0, a certain offer, and a zero pair A
  // rate leaves rho as it is, avoiding a division by zero.
  auto adjusted = [&](double rho, int state, const Array3<double>& H, const Array2<double>& Ut,
                      const char* h_name, const char* u_name) {
    if (state > cap) return 0.0;
    const double u = table_at(Ut, u_name, A, Y);
    return u > 0.0 ? rho * table_at(H, h_name, A, Y, state) / u : rho;
  };
  pi.no_offer =
      adjusted(rho1, health1, L.HealthStateUnemploymentRates, L.FinancialUnemploymentRatesA,
               "health-state unemployment rates", "unemployment rates (pair A)");
  pi.partner_no_offer =
      o.ModelOptions(18) > 0.5
          ? adjusted(rho2, health2, L.SecondHealthStateUnemploymentRates,
                     L.SecondFinancialUnemploymentRatesA, "partner health-state unemployment rates",
                     "partner unemployment rates (pair A)")
          : pi.no_offer;
}

[[noreturn]] void labour_status_error() {
  fatal_stop({"error in evaluation of labour status", kContactSupport});
}

// Starts from the first education column and moves to column k + 1 once the age has passed the
// k-th end age. The comparison is strict: with end ages 18 and 21, a person aged 21 is still in
// column 2 and reaches column 3 at 22. With education off the level is 1.
int education_level_at(const Job& job, std::int32_t row, std::int32_t age) {
  const PopulationStore& p = job.population;
  if (job.options.ModelOptions(62) <= 0.5) return 1;
  int h = nint(table_at(p.education, "education", row, 1));
  for (int k = 1; k <= 4; ++k)
    if (age > nint(table_at(p.educndage, "educndage", row, k)))
      h = nint(table_at(p.education, "education", row, k + 1));
  return h;
}

// The states a unit's draw sets, each with the array that holds it.
struct Write {
  // A reference into the store, so writing through it changes the population directly.
  StoreArray2& array;
  double value;
  bool drawn;  // the outcome needs the array
};
std::array<Write, 4> writes_of(PopulationStore& p, const LabourState& s) {
  return {{{p.semp, s.semp, s.semp > 0.5},
           {p.pubsec, s.pubsec, s.pubsec > 0.5},
           {p.wage_offer, s.wage_offer, s.wage_offer < 0.5},
           {p.wage_offer2, s.wage_offer2, s.wage_offer2 < 0.5}}};
}

}  // namespace

LabourProbabilities compute_mlogit_probabilities(const Job& job, std::int32_t age,
                                                 std::int32_t calendar_year,
                                                 std::int32_t education_level, std::int32_t health1,
                                                 std::int32_t health2,
                                                 const LabourState& previous) {
  const JobOptions& o = job.options;
  LabourProbabilities pi;
  // From this age on neither model is consulted, and the default probabilities go back to the
  // caller.
  if (age >= nint(o.ModelOptions(5))) return pi;
  const double t = o.ModelOptions(62) > 0.5 && o.EducationOptions(2) > 0.5 &&
                           education_level == nint(o.EducationOptions(1))
                       ? 1.0
                       : 0.0;
  if (o.TransitionOptions(1) > 0.5)
    logit_probabilities(job, age, calendar_year, t, previous, pi);
  else
    rate_table_probabilities(job, age, calendar_year, education_level, health1, health2, previous,
                             pi);
  return pi;
}

// One uniform number serves the whole sequence: after each step it is rescaled to the interval the
// outcome fell in. Take probabilities 0.2, 0.5, 0.25 and 0.3 for the partner, with u = 0.36. Not
// self-employed leaves v = 0.16 / 0.8 = 0.2; public sector follows, v = 0.4; the offer is held, v
// = 0.15 / 0.75 = 0.2; the partner, when modelled, has none.
LabourState draw_sequential_labour_state(const Job& job, const LabourProbabilities& pi, double u,
                                         double adults) {
  const OptionRecord& e = job.options.EmploymentOptions;
  LabourState s;
  if (pi.self_employed > u && pi.self_employed > 1e-8) {
    s.semp = 1.0;
    // Returning here leaves the remaining states of both adults at their defaults, and with u
    // below 1 it keeps a probability of 1 away from the division that follows.
    return s;
  }
  double v = (u - pi.self_employed) / (1.0 - pi.self_employed);
  if (pi.public_sector > v && pi.public_sector > 1e-8) {
    s.pubsec = 1.0;
    v = v / pi.public_sector;
  } else {
    v = (v - pi.public_sector) / (1.0 - pi.public_sector);
  }
  if (e(3) > 0.5) {
    if (pi.no_offer > v) {
      s.wage_offer = 0.0;
      v = v / pi.no_offer;
    } else {
      v = (v - pi.no_offer) / (1.0 - pi.no_offer);
    }
    // Partner offers are drawn only when the first adult's offers are modelled too, and they use
    // the remainder v left by that draw.
    if (e(4) > 0.5 && adults > 1.5 && pi.partner_no_offer > v) s.wage_offer2 = 0.0;
  }
  return s;
}

void evaluate_labour_status(Job& job, std::int32_t period) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const int T = p.years_held;
  if (period < 1 || period >= T)
    fatal_stop({"labour status asked for column " + std::to_string(period) +
                    ", expected a column before the last year held (" + std::to_string(T) + ")",
                kContactSupport});
  const int next = period + 1;
  const int cap = nint(o.HealthOptions(12));
  const bool health_on = o.ModelOptions(45) > 0.5;
  // The draws of the units read only the year before's states and the next
  // year's composition, which no unit's outcome changes: they are made in
  // parallel, and the outcomes written afterwards in row order.
  struct Outcome {
    bool drawn = false;  // a reference adult present in both years
    int partner = 0;
    LabourState state;
  };
  // The max keeps a negative unit count from turning into a huge unsigned size.
  std::vector<Outcome> outcomes(static_cast<std::size_t>(std::max(p.unit_count, 0)));
  parallel_for_rows(1, p.unit_count, [&](int, std::int64_t row) {
    const auto i = static_cast<std::int32_t>(row);
    // Only the row whose own number heads next year's unit draws; a partner's row is filled from
    // that outcome later.
    if (!(p.age(i, period) > 0.5) || nint(p.ben_unit(i, next)) != nint(p.psnno(i))) return;
    Outcome& outcome = outcomes[static_cast<std::size_t>(i - 1)];
    // Index of next year's age, used for the draw as well: with a starting age of 20, a person now
    // 25 gets 7, the index of age 26.
    const int n = nint(p.age(i, period) - o.ModelOptions(6)) + 2;
    std::int32_t a = 0, y = 0;
    derive_age_year_and_pension_ages(job, n, p.bcohort(i), a, y);
    const bool couple = p.na(i, next) > 1.5;
    int e = 0;
    if (couple) {
      e = p.spouse_link.present() ? p.spouse_link(i, next) : 0;
      if (e == 0) fatal_stop({"spouse not pre-allocated 2 - please contact TOVEK for support"});
    }
    const int level = education_level_at(job, i, a);
    int h1 = 1, h2 = 1;
    if (health_on && (nint(o.HealthOptions(7) - 1) < a || o.HealthOptions(3) > 0.5)) {
      // Health is read in the next column, the year in which the offer is held, and stays 1 where
      // it is not modelled for that age.
      h1 = nint(table_at(p.hlthstate, "hlthstate", i, next));
      if (couple && (nint(p.age(e, next)) > nint(o.HealthOptions(7)) || o.HealthOptions(3) > 0.5))
        h2 = nint(table_at(p.hlthstate, "hlthstate", e, next));
    }
    LabourState previous;
    if (p.semp.present()) previous.semp = p.semp(i, period);
    if (p.pubsec.present()) previous.pubsec = p.pubsec(i, period);
    if (p.wage_offer.present()) previous.wage_offer = p.wage_offer(i, period);
    if (p.wage_offer2.present()) previous.wage_offer2 = p.wage_offer2(i, period);
    const LabourProbabilities pi = compute_mlogit_probabilities(job, a, y, level, h1, h2, previous);
    const double u =
        table_at(job.innovations.labour_status_draws, "labour status draws (innovation 4)", i, n);
    LabourState s = draw_sequential_labour_state(job, pi, u, p.na(i, next));
    // The logit takes no account of health, so a state above the cap is turned into a held offer
    // after the draw.
    if (health_bears_on_offers(o, a)) {
      if (s.wage_offer < 0.5 && h1 > cap) s.wage_offer = 1.0;
      if (s.wage_offer2 < 0.5 && h2 > cap) s.wage_offer2 = 1.0;
    }
    // An absent array is tolerated while the outcome does not need it. Checking in this pass stops
    // the run before the writing loop begins.
    for (const Write& w : writes_of(p, s))
      if (!w.array.present() && w.drawn) labour_status_error();
    outcome = {true, e, s};
  });

  for (int i = 1; i <= p.unit_count; ++i) {
    const Outcome& outcome = outcomes[static_cast<std::size_t>(i - 1)];
    if (!outcome.drawn) continue;
    const int e = outcome.partner;
    for (const Write& w : writes_of(p, outcome.state)) {
      if (!w.array.present()) continue;
      w.array(i, next) = w.value;
      // The partner gets the same values, not swapped ones: in both rows wage_offer belongs to the
      // reference adult and wage_offer2 to the partner.
      if (e > 0) w.array(e, next) = w.value;
    }
  }
}

LabourState draw_labour_status_from_mlogit(const Job& job, std::int32_t age,
                                           std::int32_t calendar_year, std::int32_t education_level,
                                           const LabourState& previous, double u, double adults) {
  // Takes the present age and year and steps both forward itself, unlike the period routine, which
  // passes next year's values. Health is fixed at 1 for both adults, and the rate tables still
  // apply when the logit is switched off.
  const LabourProbabilities pi = compute_mlogit_probabilities(job, age + 1, calendar_year + 1,
                                                              education_level, 1, 1, previous);
  return draw_sequential_labour_state(job, pi, u, adults);
}
