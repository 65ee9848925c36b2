/*
 * Turns the employment codes of one or two adults into hours, earnings shares, full-time and
 * part-time fractions and the ratio of hours to a full-time reference. The employment options
 * first select a regime, which fixes how a code is read. The main function then gathers full-time
 * and part-time hours, shares and factors from the parameters, by one path for a single adult and
 * another for a couple, and passes them to one shared routine per adult. Nothing is kept between
 * calls; results go to the caller's structure.
 */
#include "numerics/employment_hours.h"

#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"

namespace {

enum class Regime { kInOrOut, kPartTime, kChoiceGrid, kProportional };

constexpr double kPartTimeLimit = 1.0001;

// The options are flags held as reals, hence the comparison with 0.5. Their order matters: option
// 2 counts only when option 1 is on, and option 22 only when option 2 is off.
Regime employment_regime(const OptionRecord& employment) {
  if (employment(1) < 0.5) return Regime::kInOrOut;
  if (employment(2) > 0.5) return Regime::kPartTime;
  if (employment(22) > 0.5) return Regime::kChoiceGrid;
  return Regime::kProportional;
}

// The choice grid's D = labour_choice_count - 1; a grid of fewer than two
// choices would divide by zero.
int choice_steps(const Job& job) {
  const int n = job.settings.labour_choice_count;
  if (n < 2)
    internal_error(format("employment choice grid of %d choices (labour_choice_count)", n));
  return n - 1;
}

// Full-time and part-time fractions of a code on the choice grid.
void choice_grid_fractions(int choices, double code, double& full_time, double& part_time) {
  // Below the middle of the grid the code is part-time work only. With 5 choices there are 4 steps
  // and the middle is 2, so code 1 gives a part-time fraction of 2 * 1 / 4 = 0.5 and no full-time.
  const int steps = choices - 1;
  const double half = steps / 2.0;
  if (nint(code) < nint(half)) {
    full_time = 0.0;
    part_time = 2.0 * code / steps;
  } else {
    const double q = (code - half) / (choices - half);
    full_time = q;
    part_time = 1.0 - q;
  }
}

// A per-age schedule read at the age.
double schedule_at_age(const Job& job, const Vec1<double>& schedule, int column,
                       std::int32_t age) {
  // ModelOptions(6) is the age of the schedule's first entry: if it is 20, age 25 reads position
  // 6. An age before the first or past the last entry stops instead of reading outside the
  // schedule.
  const std::int64_t position = age - nint(job.options.ModelOptions(6)) + 1;
  if (position < 1 || position > schedule.size())
    internal_error(format("age %d lies outside the age schedule of job-table column %d", age,
                          column));
  return schedule(position);
}

// The results are built from brace lists by position, so changing the order of these fields would
// silently mix them up.
struct AdultHours {
  double hours, share, full_time, part_time;
};

// One adult of a couple (or a single adult) with code k, full-time hours
// full_hours, part-time hours part_hours, full-time share full_share and
// part-time earnings factor part_factor.
AdultHours adult_hours(Regime regime, const Job& job, double k, double full_hours,
                       double part_hours, double full_share, double part_factor) {
  switch (regime) {
    case Regime::kInOrOut:
      // All or nothing: the code is only compared with 0.5, and the part-time inputs play no role.
      if (k > 0.5) return {full_hours, full_share, 1.0, 0.0};
      return {0.0, 0.0, 0.0, 0.0};
    case Regime::kPartTime:
      // Codes up to 1 are fractions of part-time work, so 0.5 gives half the part-time hours. The
      // limit lies slightly above 1 so that a 1 with rounding noise still counts as pure
      // part-time.
      if (k < kPartTimeLimit) return {part_hours * k, part_factor * k, 0.0, k};
      {
        // Beyond 1 the code moves from part-time to full-time: 1.25 gives q = 0.25, hence three
        // quarters of the part-time hours plus one quarter of the full-time hours.
        const double q = k - 1.0;  // full-time fraction of the mix
        return {part_hours * (1.0 - q) + full_hours * q, part_factor * (1.0 - q) + full_share * q,
                q, 1.0 - q};
      }
    case Regime::kChoiceGrid: {
      const int steps = choice_steps(job);
      // Hours and share grow linearly with the code: with 5 choices, code 3 gives 3/4 of both.
      // Only the two fractions depend on the middle of the grid.
      AdultHours a{full_hours * k / steps, full_share * k / steps, 0.0, 0.0};
      choice_grid_fractions(steps + 1, k, a.full_time, a.part_time);
      return a;
    }
    case Regime::kProportional:
      break;
  }
  return {full_hours * k, full_share * k, k, 0.0};
}

}  // namespace

void compute_employment_hours_and_shares(const Job& job, std::int32_t age,
                                         std::int32_t reference_age, double code1, double code2,
                                         double adults, EmploymentHoursAndShares& out) {
  const JobOptions& o = job.options;
  const Regime regime = employment_regime(o.EmploymentOptions);
  const bool wage_equation = o.WageEquationParameters(1) > 0.5;
  // An age equal to the reference age already takes the later parameters.
  const bool younger = age < reference_age;

  // A couple also takes this path when ModelOptions(18) is off; code2 is then not used.
  if (adults < 1.5 || o.ModelOptions(18) < 0.5) {
    double full_hours, part_hours, part_factor;
    if (wage_equation) {
      full_hours = o.WageEquationParameters(26) / 98.0;
      part_hours = o.WageEquationParameters(27) / 98.0;
      part_factor = std::exp(o.WageEquationParameters(12));
    } else {
      full_hours = younger ? o.SinglesParameters(8) : o.SinglesParameters(9);
      part_hours = o.SinglesParameters(6) * full_hours;
      part_factor = schedule_at_age(job, o.schedules.column16, 16, age);
    }
    const AdultHours a = adult_hours(regime, job, code1, full_hours, part_hours, 1.0, part_factor);
    // Resets the whole structure first, so that no second-adult result of an earlier call remains.
    out = {};
    out.hours1 = a.hours;
    out.earnings_share1 = a.share;
    out.full_time1 = a.full_time;
    out.part_time1 = a.part_time;
    out.hours_ratio = a.hours / full_hours;
    return;
  }

  // The couple's joint full-time hours, the divisor of hours_ratio at the end.
  const double reference =
      wage_equation ? o.WageEquationParameters(26) / 98.0
                    : (younger ? o.CouplesParameters(8) : o.CouplesParameters(15));
  double main_hours, second_hours, part_hours, share1, share2, factor1, factor2;
  const bool second_wage_equation = o.WageEquation2Parameters(1) > 0.5;
  if (wage_equation && !second_wage_equation) {
    // Dividing by 196, twice the 98 used in the reference, gives each adult half of it, so two
    // adults at full hours reach a ratio of 1.
    main_hours = second_hours = o.WageEquationParameters(26) / 196.0;
    part_hours = o.WageEquationParameters(27) / 196.0;
    share1 = share2 = 1.0;
    factor1 = std::exp(o.WageEquationParameters(12));
    factor2 = std::exp(o.WageEquationParameters(34));
  } else {
    // The reference is split between the earners, for example 0.6 and 0.4 of it, so their
    // full-time hours again add up to it. This split also holds when the second wage equation is
    // on.
    main_hours = reference * o.CouplesParameters(11);
    second_hours = (1.0 - o.CouplesParameters(11)) * reference;
    part_hours = o.CouplesParameters(13) * reference;
    if (second_wage_equation) {
      const OptionRecord& w = o.WageEquation2Parameters;
      // The shares depend on age here but still sum to 1, as they do with the fixed parameters
      // below.
      const double e1 = std::exp(w(22) * age + w(19));
      share1 = e1;
      share2 = 1.0 - e1;
      factor1 = std::exp(w(23) * age + w(20));
      // The exponential is a total that includes the first adult's full-time share, so that share
      // is taken off; the other branch does the same with CouplesParameters(10) and (12).
      factor2 = std::exp(w(21) * age + w(18)) - e1;
    } else {
      share1 = o.CouplesParameters(12);
      share2 = 1.0 - o.CouplesParameters(12);
      factor1 = schedule_at_age(job, o.schedules.column17, 17, age);
      factor2 = o.CouplesParameters(10) - o.CouplesParameters(12);
    }
  }
  // Outside the in-or-out regime the adult with the larger code is the main
  // earner (adult 1 on equal codes).
  const bool adult1_main = regime == Regime::kInOrOut || code1 >= code2;
  // The full-time hours follow the codes: with 0.5 and 1 outside the in-or-out regime, adult 2
  // gets main_hours and adult 1 second_hours.
  const AdultHours a1 = adult_hours(regime, job, code1, adult1_main ? main_hours : second_hours,
                                    part_hours, share1, factor1);
  const AdultHours a2 = adult_hours(regime, job, code2, adult1_main ? second_hours : main_hours,
                                    part_hours, share2, factor2);
  out.hours1 = a1.hours;
  out.hours2 = a2.hours;
  out.earnings_share1 = a1.share;
  out.earnings_share2 = a2.share;
  out.full_time1 = a1.full_time;
  out.part_time1 = a1.part_time;
  out.full_time2 = a2.full_time;
  out.part_time2 = a2.part_time;
  out.hours_ratio = (a1.hours + a2.hours) / reference;
}
