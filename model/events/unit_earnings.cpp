/*
 * Turns one unit's employment choice into earnings, a wage rate and leisure for one year. Wage
 * factors for penalties, calendar year, education and health are multiplied together, then applied
 * either to human capital directly or to an estimated log-wage equation. A minimum-wage test can
 * then cancel an adult's job, and only after it are labour income and leisure written to the
 * store. Bad settings or a missing partner stop the run.
 */
#include "events/unit_earnings.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/nint.h"
#include "events/event_table_reads.h"
#include "events/minimum_wage.h"
#include "numerics/employment_hours.h"
#include "parameters/wage_rules.h"

namespace {

// Snapshot 1 before the first year, snapshot 2 from the second year on, and a
// linear blend between them.
double blend_snapshots(double first, double second, int year, int first_year, int second_year) {
  // These two exits also cover equal snapshot years, so the division below never meets a zero
  // span.
  if (year < first_year) return first;
  if (year >= second_year) return second;
  // With snapshots at 2000 and 2010, the year 2004 has weight 0.4: 0.6 of the first plus 0.4 of
  // the second.
  const double weight = static_cast<double>(year - first_year) / (second_year - first_year);
  return (1.0 - weight) * first + weight * second;
}

double profile_by_year(const Array3<double>& profile, const char* name, int age_index, int slot,
                       int year, int first_year, int second_year) {
  // Both snapshots are read before the year is looked at, so both must exist in the table even
  // when only one counts.
  return blend_snapshots(table_at(profile, name, age_index, slot, 1),
                         table_at(profile, name, age_index, slot, 2), year, first_year,
                         second_year);
}

// Retirement penalty and the age-year penalty of the person's education class.
double wage_penalty(const Job& job, const UnitEarningsCase& c, bool graduate, int year_index) {
  const JobOptions& o = job.options;
  const OptionRecord& e = o.EmploymentOptions;
  const PopulationStore& p = job.population;
  double d = 0.0;
  if (p.ret(c.row, c.column) > 0.5 && e(8) > 0.5)
    d = retirement_wage_penalty(e, c.age);
  const DerivedParameters& dp = job.derived;
  // Four integers per education class: lowest age, highest age, first year, last year. Graduates
  // use the second group of four.
  const int* range = dp.FinancialAgeYearBounds.data() + (graduate ? 4 : 0);
  if (c.calendar_year >= range[2] && c.calendar_year <= range[3] && c.age >= range[0] &&
      c.age <= range[1]) {
    const Array2<double>& threshold = dp.FinancialAgeYearProfiles(graduate ? 3 : 1);
    const Array2<double>& penalty = dp.FinancialAgeYearProfiles(graduate ? 4 : 2);
    const double shock =
        table_at(job.innovations.wage_shocks, "wage shock draws (innovation 1)", c.row, c.period);
    // The penalty applies when the person's stored draw is below the threshold, so the same draws
    // give the same result in a rerun. It adds to any retirement penalty.
    if (table_at(threshold, "FinancialAgeYearProfiles", c.period, year_index) > shock)
      d += table_at(penalty, "FinancialAgeYearProfiles", c.period, year_index);
  }
  return d;
}

// Without partner links q is 0, which is caught like an unset or out-of-range link before it can
// be used as a row.
int partner_row(const Job& job, const UnitEarningsCase& c) {
  const PopulationStore& p = job.population;
  const int q = p.spouse_link.present() ? p.spouse_link(c.row, c.column) : 0;
  if (q < 1 || q > p.age.extent(1))
    fatal_stop({"earnings of the couple of row " + std::to_string(c.row) + " in column " +
                    std::to_string(c.column) + ": no partner row linked (spouse_link " +
                    std::to_string(q) + ")",
                kContactSupport});
  return q;
}

double health_factor(const Job& job, const UnitEarningsCase& c, int age_index) {
  const JobOptions& o = job.options;
  const PopulationStore& p = job.population;
  const bool young_too = o.HealthOptions(3) > 0.5;
  // A factor of 1 leaves the wage unchanged for people too young to carry a health state.
  if (!(o.ModelOptions(45) > 0.5 && (c.age > nint(o.HealthOptions(7)) || young_too))) return 1.0;
  const int y1 = job.settings.hl3_first_column, y2 = job.settings.hl3_last_column;
  const Array3<double>& profile = job.derived.HealthWageProfile;
  const int s1 = nint(table_at(p.hlthstate, "hlthstate", c.row, c.column));
  double h = profile_by_year(profile, "HealthWageProfile", age_index, s1, c.calendar_year, y1, y2);
  if (o.ModelOptions(18) > 0.5 && p.na(c.row, c.column) > 1.5) {
    const int q = partner_row(job, c);
    // A partner not old enough for a health state is read as state 1. The two factors multiply, so
    // 0.9 and 0.8 give 0.72.
    const int s2 = nint(p.age(q, c.column)) > nint(o.HealthOptions(7)) || young_too
                       ? nint(table_at(p.hlthstate, "hlthstate", q, c.column))
                       : 1;
    h *= profile_by_year(profile, "HealthWageProfile", age_index, s2, c.calendar_year, y1, y2);
  }
  return h;
}

struct Earnings {
  double e1, e2, wage_rate;
};

// Here human capital H enters the exponent as a log term, whereas the direct method multiplies by
// it. The factor F is applied after the wage limits, so a penalty can take the final rate below
// the lower limit.
Earnings estimated_equation_earnings(const Job& job, const UnitEarningsCase& c,
                                     const StateBoundsRecord& bounds, double F, double H, double m1,
                                     double m2, int year_index) {
  const JobOptions& o = job.options;
  const OptionRecord& we = o.WageEquationParameters;
  const PopulationStore& p = job.population;
  const bool education = o.ModelOptions(62) > 0.5;
  const int L = c.education_level;
  double z = 0.0;
  // z stays 0 when the effect is off. Elements 3 and 14 are the lower and upper bounds of state
  // dimension 3 at the current age, which keeps the effect within the grid.
  if (we(4) > 0.5)
    z = std::clamp(
        std::sqrt(we(20)) * table_at(job.innovations.second_wage_shocks,
                                     "wage effect draws (innovation 2)", c.row, c.period),
        bounds(3), bounds(14));
  // Levels 2 to 5 add elements 7 to 10; level 1 is the base and adds nothing.
  double regular = we(13);
  if (education && L >= 2 && L <= 5) regular += we(5 + L);
  double trained = regular;
  if (o.ModelOptions(64) > 0.5 && std::abs(1.0 - c.training) < 0.01) {
    // Training replaces the regular education term instead of adding to it: level 2 takes element
    // 43 here, not element 7.
    trained = we(13) + we(6);
    if (education && L >= 1 && L <= 5) trained += we(41 + L);
  }
  double age_term;
  if (we(24) < 0.5) {
    const double a = p.age(c.row, c.column);
    age_term = a * we(14) + we(15) / (a + we(16));
  } else {
    age_term =
        table_at(job.derived.WageFactorProfiles(1), "WageFactorProfiles", c.period, year_index);
  }
  const double I = table_at(p.ind_eff, "ind_eff", c.row, c.column);
  const double lower = o.StatePensionOptions(7), upper = o.StatePensionOptions(8);
  auto bounded = [&](double index) {
    return std::min(upper, std::max(lower, std::exp(index + age_term + I + H + z)));
  };
  Earnings out{};
  out.wage_rate = bounded(trained) * F;
  out.e1 = out.wage_rate * m1;
  if (p.na(c.row, c.column) > 1.5) {
    // The square root of this element divides z below, so zero has to be refused even when z is 0.
    if (!(we(20) > 0.0))
      fatal_stop({"element 20 of WageEquationParameters (variance of the individual wage effect, " +
                      std::to_string(we(20)) + ") must be positive for the earnings of a couple",
                  "please revise model parameters and restart"});
    // The second wage starts from the untrained rate, so training raises only the first adult's
    // pay. The last term rescales z from one spread to the other: with variances 0.04 and 0.09, a
    // z of 0.2 contributes 0.3.
    const double w2 = std::exp(
        table_at(job.derived.WageFactorProfiles(2), "WageFactorProfiles", c.period, year_index) +
        std::log(bounded(regular) * F) + z * std::sqrt(we(35)) / std::sqrt(we(20)));
    out.e2 = w2 * m2 * F;
  }
  return out;
}

void require_positive(const OptionRecord& record, const char* name, int element) {
  if (!(record(element) > 0.0))
    fatal_stop({"element " + std::to_string(element) + " of " + name + " (" +
                    std::to_string(record(element)) +
                    ") must be positive for the minimum-wage rule",
                "please revise model parameters and restart"});
}

}  // namespace

// Besides returning the earnings, this writes labinc and leis, and it may reset emp1 or emp2 to 0.
// Code that reads the employment choice afterwards sees the choice that survived the minimum wage.
UnitEarnings compute_earnings_and_leisure(Job& job, const UnitEarningsCase& c,
                                          const StateBoundsRecord& bounds) {
  const JobOptions& o = job.options;
  PopulationStore& p = job.population;
  const DerivedParameters& dp = job.derived;
  const int r = c.row, col = c.column;
  // With a first model age of 20, age 40 is index 21.
  const int age_index = c.age - nint(o.ModelOptions(6)) + 1;
  const int year_index = c.calendar_year - dp.first_series_year + 1;
  const bool graduate =
      c.education_level >= nint(o.EducationOptions(1)) && o.EducationOptions(2) >= 0.5;

  const double d = wage_penalty(job, c, graduate, year_index);
  const double g = wage_year_factor(job, graduate, c.calendar_year);
  double n = 1.0;
  if (o.ModelOptions(62) > 0.5 && !graduate && o.EducationOptions(10) > 0.5)
    n = profile_by_year(dp.NonGraduateWageProfile, "NonGraduateWageProfile", age_index,
                        c.education_level, c.calendar_year, job.settings.ng2_first_column,
                        job.settings.ng2_last_column);
  const double h = health_factor(job, c, age_index);

  const double adults = p.na(r, col);
  EmploymentHoursAndShares hours;
  compute_employment_hours_and_shares(job, c.age, c.state_pension_age, p.emp1(r, col),
                                      p.emp2(r, col), adults, hours);
  double t1 = hours.hours1, t2 = hours.hours2;
  const double H = p.humcap(r, col);
  // A penalty of 0.1, n = 1, h = 0.9 and g = 1.02 give 0.9 * 0.9 * 1.02 = 0.8262.
  const double F = (1.0 - d) * n * h * g;
  const bool couple = adults > 1.5;

  UnitEarnings out;
  out.hours_ratio = hours.hours_ratio;
  double e1, e2;
  if (o.WageEquationParameters(1) <= 0.5) {
    e1 = hours.earnings_share1 * H * F;
    e2 = hours.earnings_share2 * H * F;
    out.wage_rate = H * F;
    if (o.ModelOptions(18) > 0.5 && couple) {
      const OptionRecord& w2 = o.WageEquation2Parameters;
      // R changes only the reported wage rate of a couple; e1 and e2 are already fixed by their
      // shares.
      const double R = w2(1) > 0.5 ? std::exp(c.age * w2(22) + w2(19)) : o.CouplesParameters(12);
      out.wage_rate = H * R * F;
    }
  } else {
    const Earnings est = estimated_equation_earnings(job, c, bounds, F, H, hours.earnings_share1,
                                                     hours.earnings_share2, year_index);
    e1 = est.e1;
    e2 = est.e2;
    out.wage_rate = est.wage_rate;
  }

  const bool self_employed = p.semp.present() && p.semp(r, col) >= 0.5;
  // The self-employed are exempt from the minimum-wage test.
  if (o.EmploymentOptions(5) > 0.5 && !self_employed) {
    const double mw = minimum_hourly_wage(job, c.age, c.calendar_year);
    if (!couple) {
      out.earnings2 = e2;
      out.earnings1 = e1;
      if (t1 > 0.0) {
        // The element is a divisor, and it is checked only once someone works, so an unused
        // setting does not stop the run.
        require_positive(o.SinglesParameters, "SinglesParameters", 8);
        // With t1 = 0.25, element 8 = 0.5 and EmploymentOptions(36) = 50, the divisor is 25:
        // earnings of 300 are 12 an hour, and a minimum of 13 cancels the job.
        const double hourly = e1 / ((t1 / o.SinglesParameters(8)) * o.EmploymentOptions(36));
        if (mw > hourly || e1 < 5.0) {
          e1 = 0.0;
          out.earnings1 = 0.0;
          p.emp1(r, col) = 0.0;
          t1 = 0.0;
        }
      }
    } else {
      // e and t are references to the outer variables, so cancelling a job here also removes it
      // from labour income and leisure below. One adult can lose the job while the other keeps it.
      auto test_adult = [&](double& e, double& t, double& output, StoreArray2& code) {
        output = e;
        if (!(t > 0.0)) return;
        require_positive(o.CouplesParameters, "CouplesParameters", 8);
        // The hours of both adults come out of one unit of time in the leisure sum, so one adult's
        // part is doubled before it is turned into hours.
        const double hourly = e / ((2.0 * t / o.CouplesParameters(8)) * o.EmploymentOptions(37));
        if (mw > hourly || e < 5.0) {
          e = 0.0;
          output = 0.0;
          code(r, col) = 0.0;
          t = 0.0;
        }
      };
      test_adult(e1, t1, out.earnings1, p.emp1);
      test_adult(e2, t2, out.earnings2, p.emp2);
    }
  } else {
    out.earnings1 = e1;
    out.earnings2 = e2;
  }

  // Summed after the test, so a cancelled job adds nothing.
  p.labinc(r, col) = e1 + e2;
  double fixed_cost = 0.0;
  if (!couple) {
    // The small threshold treats leftover rounding in the hours as not working; a job cancelled
    // above has t1 = 0 and costs no time.
    if (t1 > 1e-5) fixed_cost = o.SinglesParameters(5);
  } else {
    if (t1 > 1e-5) fixed_cost += 0.5 * o.CouplesParameters(5);
    if (t2 > 1e-5) fixed_cost += 0.5 * o.CouplesParameters(5);
  }
  // Care time is spread over the adults: 0.1 is charged in full to a single person and as 0.05 to
  // a couple.
  const double care = o.HealthOptions(5) > 0.5 && p.carer.present() && p.carer(r, col) > 0.5
                          ? o.HealthOptions(27) / adults
                          : 0.0;
  const double training_time =
      p.training.present() && p.traintime.present() ? p.traintime(r, col) : 0.0;
  // A single person with t1 = 0.3, training 0.05, fixed cost 0.02 and care 0.1 is left with 0.53.
  p.leis(r, col) = 1.0 - (t1 + t2) - training_time - fixed_cost - care;
  return out;
}
