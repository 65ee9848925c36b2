/*
 * Each trial restarts from the same given states and walks the age indices up to the scheme's
 * pension age, storing one earnings figure per index. The three callables move the unit from one
 * year to the next; the default set adapts their loose arguments to the structures of the events
 * routines. A backward pass over the stored earnings then picks the years to average and the age
 * row of the annuity price. Because the draws advance the run's shared generator, results depend
 * on the order of calls.
 */
#include "population/db_final_earnings.h"

#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/household_composition.h"
#include "events/labour_status.h"
#include "events/wages_from_profiles.h"
#include "numerics/age_year_pension_ages.h"
#include "numerics/employment_hours.h"

namespace {

// An offer below 0.5 means no work; otherwise the choice is option 23 less one, so an option of 2
// gives choice 1.
double employment_choice(const Job& job, double wage_offer) {
  return wage_offer < 0.5 ? 0.0 : job.options.EmploymentOptions(23) - 1.0;
}

}  // namespace

MonteCarloEventRoutines events_monte_carlo_routines() {
  MonteCarloEventRoutines r;
  r.composition = [](const Job& job, std::int32_t age, std::int32_t year, double cohort,
                     std::int32_t education, double adults_now, const Vec1<double>& children_now,
                     double draw, double& adults_next, Vec1<double>& children_next) {
    double scale = 0.0;
    // Gives the output the length of the current counts before the draw is applied.
    children_next = children_now;
    // The simulated unit carries no health states or study: the lowest
    // health state and no study.
    draw_state_composition_and_scale(job, age, year, cohort, education, 1, 1, 0.0, adults_now,
                                     children_now, draw, adults_next, children_next, scale);
  };
  r.labour_status = [](const Job& job, std::int32_t age, std::int32_t year,
                       std::int32_t education, const LabourStates& now, double draw,
                       double adults_next, LabourStates& next) {
    const LabourState drawn = draw_labour_status_from_mlogit(
        job, age, year, education, LabourState{now[0], now[1], now[2], now[3]}, draw, adults_next);
    next = {drawn.semp, drawn.pubsec, drawn.wage_offer, drawn.wage_offer2};
  };
  r.wage_from_profiles = [](const Job& job, std::int32_t age, std::int32_t year,
                            std::int32_t education, const LabourStates& now, double adults_now,
                            double potential_now, double employment, double z,
                            const LabourStates& next, double adults_next) {
    WageProfileCase c;
    c.age = age;
    c.calendar_year = year;
    c.education_level = education;
    c.self_employed = now[0];
    c.public_sector = now[1];
    c.adults = adults_now;
    c.humcap = potential_now;
    c.employment = employment;
    c.draw = z;
    c.self_employed_next = next[0];
    c.public_sector_next = next[1];
    c.adults_next = adults_next;
    return compute_wage_from_profiles(job, c);
  };
  return r;
}

void simulate_unit_outcome_monte_carlo(const Job& job, std::int32_t age, double self_employed,
                                       double public_sector, double wage_offer,
                                       double partner_wage_offer, double adults,
                                       double potential_earnings, double cohort,
                                       std::int32_t education, double& result,
                                       const MonteCarloEventRoutines& routines) {
  const JobOptions& o = job.options;
  const OptionRecord& po = o.PensionOptions;
  result = 0.0;
  const int lowest_age = nint(o.ModelOptions(6));
  // Age indices start at 1 for the lowest age, so the extra one makes this next year's index. With
  // lowest age 20, age 40 and pension age 60, the periods run from 22 to 41; at age 60 first is 42
  // and the result stays 0.
  const int first = age - lowest_age + 2;
  const int last = nint(po(46) - o.ModelOptions(6) + 1);
  if (last < first) return;
  const int trials = nint(po(48));
  if (trials < 1) return;
  const int age_count = job.settings.age_count;
  // Keeps every period inside the earnings vector, and with first at least 2 the age row below any
  // period is at least 1.
  if (first < 2 || last > age_count)
    fatal_stop({"the defined-benefit pension age " + std::to_string(nint(po(46))) +
                    " (PensionOptions element 46) or the age " + std::to_string(age),
                "lies outside the " + std::to_string(age_count) + " ages of the model"});

  std::int32_t final_age = 0, final_year = 0;
  derive_age_year_and_pension_ages(job, last, cohort, final_age, final_year);
  const Array2<double>& annuity = job.derived.AgeYearDemographicProfiles(2);
  const long long year_idx = static_cast<long long>(final_year) - job.derived.first_series_year + 1;
  if (year_idx < 1 || year_idx > annuity.extent(2) || last > annuity.extent(1))
    fatal_stop({"no annuity price for age index " + std::to_string(last) + " and year " +
                    std::to_string(final_year),
                "when valuing a defined-benefit right of the starting population"});

  const int groups = std::max(job.settings.child_group_count, 0);
  Vec1<double> earnings(age_count), children(groups), children_next(groups);
  const int final_years = nint(po(47));
  UniformGenerator& generator = job.run.uniform_generator;
  for (int trial = 1; trial <= trials; ++trial) {
    earnings.fill(0.0);
    children.fill(0.0);
    LabourStates states{self_employed, public_sector, wage_offer, partner_wage_offer};
    double n = adults, y = potential_earnings;
    double choice = employment_choice(job, states[2]);
    for (int period = first; period <= last; ++period) {
      std::int32_t a = 0, year = 0, pension_age = 0;
      AgeYearOptionalOutputs outputs;
      outputs.state_pension_age = &pension_age;
      derive_age_year_and_pension_ages(job, period, cohort, a, year, outputs);
      EmploymentHoursAndShares hours;
      compute_employment_hours_and_shares(job, a, pension_age, choice, 0.0, n, hours);
      earnings(period) = hours.earnings_share1 * y;
      // Four draws are taken every period whatever the path, so a trial uses 4 x (last - first +
      // 1) of them.
      std::array<double, 4> u{};
      generator.with_stream([&](LecuyerStream& stream) {
        for (double& draw : u) draw = stream.next();
      });
      // Box-Muller transform of two uniforms; taking 1 - u[2] turns a draw of 0 into log(1) rather
      // than an infinite logarithm.
      const double z = std::sqrt(-2.0 * std::log(1.0 - u[2])) * std::cos(6.283185307 * u[3]);
      double n_next = n;
      // Composition goes first because the labour step needs next year's adults, and the wage step
      // needs both results; the current values are replaced only after all three.
      routines.composition(job, a, year, cohort, education, n, children, u[0], n_next,
                           children_next);
      LabourStates next = states;
      routines.labour_status(job, a, year, education, states, u[1], n_next, next);
      const double y_next =
          routines.wage_from_profiles(job, a, year, education, states, n, y, hours.full_time1, z,
                                     next, n_next);
      n = n_next;
      children = children_next;
      states = next;
      y = y_next;
      choice = employment_choice(job, states[2]);
    }
    double sum = 0.0;
    int found = 0;
    int below = last;  // the period one below the last one examined
    if (final_years >= 1) {
      // Years earning 0.5 or less are skipped without being counted. With last 41 and three years
      // wanted, steady earnings use 41, 40 and 39 and leave below at 38; a gap at 40 uses 41, 39
      // and 38 and leaves 37.
      for (int period = last; period >= first; --period) {
        below = period - 1;
        if (earnings(period) > 0.5) {
          sum += earnings(period);
          if (++found == final_years) break;
        }
      }
    }
    // Divides by the years found, which may be fewer than the years wanted.
    const double average = found > 0 ? sum / found : 0.0;
    // A trial without earnings adds nothing, yet still weighs in the mean through the divisor.
    if (found > 0) result += average * annuity(below, year_idx) / po(48);
  }
}
