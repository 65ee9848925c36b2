/*
 * Computes the number of points and the bounds, in levels, that each candidate axis would have at
 * each age, whether or not the candidate is active; selection and log transforms come later, in
 * the assembly. CandidateBuilder fills one age per call. Ages must run upwards from 1, because the
 * upper bounds of wealth and pension rights grow from those stored for the age before. Within an
 * age the occupational pension comes before the personal one, which depends on whether the first
 * has ended.
 */
#include "decisions/grid/grid_candidate_values.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "numerics/gauss_hermite.h"
#include "numerics/normal_distribution.h"
#include "numerics/state_switches.h"

namespace {

using C = GridCandidate;
// The same component order is used for the children table and for the assembled grid axes, so all
// of them must change together.
inline constexpr int kPoints = 1, kLower = 2, kUpper = 3;

struct AgeWriter {
  Array3<double>& axis;
  int j;
  void set(C c, double points, double lower, double upper) {
    axis(j, kPoints, static_cast<int>(c)) = points;
    axis(j, kLower, static_cast<int>(c)) = lower;
    axis(j, kUpper, static_cast<int>(c)) = upper;
  }
  double& points(C c) { return axis(j, kPoints, static_cast<int>(c)); }
  double& lower(C c) { return axis(j, kLower, static_cast<int>(c)); }
  double& upper(C c) { return axis(j, kUpper, static_cast<int>(c)); }
};

// Quantiles and terms of the estimated wage equation that do not depend on age.
struct WageEquationTerms {
  double q1lo = 0.0, q1hi = 0.0, q2lo = 0.0, q2hi = 0.0, education = 0.0;
};

// The bounds use the 7% and 93% quantiles of two zero-mean normal effects. The parameters are
// variances: W(20) = 0.04 gives a standard deviation of 0.2 and quantiles of about -0.295 and
// 0.295. The second effect takes the larger of its two variances, for the wider range.
WageEquationTerms wage_equation_terms(const OptionRecord& W) {
  WageEquationTerms t;
  const double sd1 = std::sqrt(W(20)), sd2 = std::sqrt(std::max(W(18), W(17)));
  t.q1lo = INV_CUM_NORM(0.07, 0.0, sd1);
  t.q1hi = INV_CUM_NORM(0.93, 0.0, sd1);
  t.q2lo = INV_CUM_NORM(0.07, 0.0, sd2);
  t.q2hi = INV_CUM_NORM(0.93, 0.0, sd2);
  // Only the largest education term is kept, since it enters the upper wage bound alone.
  const double graduate = std::max({W(42), W(43), W(44), W(45), W(46)}) + W(6);
  t.education = std::max(graduate, std::max({W(7), W(8), W(9), W(10)}));
  return t;
}

class CandidateBuilder {
 public:
  CandidateBuilder(const Job& job, const GridSwitches& s, const GridAges& g,
                   const StateGridDerivedInputs& derived, CandidateAxisValues& out)
      : o_(job.options), s_(s), g_(g), derived_(derived), out_(out) {
    // Net return on wealth: a factor of 1.03 gives 0.03.
    r_ = wealth_bound_return_factor(job) - 1.0;
    if (s_.estimated_wage_equation) wage_terms_ = wage_equation_terms(o_.WageEquationParameters);
    const OptionRecord& U = o_.PensionOptions;
    // Yearly accrual from two earnings bands, each with its own rate. With thresholds 100, 300 and
    // 700 and rates 0.2 and 0.1 it is 200 * 0.2 + 400 * 0.1 = 80.
    rights_accrual_ = (U(105) - U(104)) * U(107) + (U(106) - U(105)) * U(108);
  }

  void age(int j) {
    AgeWriter w{out_.axis, j};
    const int a = g_.age_in_years(j);
    const OptionRecord& SPO = o_.StatePensionOptions;
    occupational_pension(w, j, a);
    personal_pension(w, j, a);
    wealth(w, j, a);
    // After the last working age the wage entries are not written, except at the first age, which
    // always gets them.
    if (a <= g_.last_working_age || j == 1) wage(w, j, a);
    if (s_.estimated_wage_equation) {
      w.set(C::kFirstWageEffect, SPO(15), 0.005, 0.995);
      w.set(C::kSecondWageEffect, SPO(28), 0.005, 0.995);
    }
    w.set(C::kSelfEmploymentValue, SPO(32), 0.0, SPO(10));
    w.set(C::kCp1Pension, SPO(29), 0.0, SPO(6));
    pension_rights(w, j, a);
    w.set(C::kIsa, SPO(31), 0.0, SPO(12));
    w.set(C::kEmploymentOptionValue, SPO(33), 0.0, o_.EmploymentOptions(32));
    w.set(C::kTrainingTime, a <= g_.training_age ? SPO(27) : 2.0, 0.0, 1.0);
    // The value serves as both point count and upper bound: 2 gives the points 1 and 2, while 1
    // leaves the single point 1.
    const double adults = j == 1 || a < g_.relationship_end_age ? 2.0 : 1.0;
    w.set(C::kAdults, adults, 1.0, adults);
    children(j, a);
  }

 private:
  // SPO[p] + R((SPO[q] - SPO[p]) (j - 1) / D70): point counts that move from
  // their first-age value to their later value up to PolicyParameters 70.
  double ramp(int p, int q, int j) const {
    const OptionRecord& SPO = o_.StatePensionOptions;
    // Tested where the division happens, so a zero divisor stops the job only if some age uses a
    // ramp.
    if (g_.ramp_divisor == 0.0) stop_on_zero_ramp_divisor();
    // From 10 to 20 points with a divisor of 40: j = 1 gives 10, j = 21 gives 10 + nint(5) = 15
    // and j = 40 gives 10 + nint(9.75) = 20.
    return SPO(p) + nint((SPO(q) - SPO(p)) * (j - 1) / g_.ramp_divisor);
  }

  [[noreturn]] void stop_on_zero_ramp_divisor() const {
    fatal_stop({format("PolicyParameters element 70 (%g) minus the youngest age ModelOptions "
                       "element 6 (%g) plus 1 is 0:",
                       o_.PolicyParameters(70), o_.ModelOptions(6)),
                "the grid point counts and pension-rights accrual divide by it; "
                "please check the job file"});
  }

  void wealth(AgeWriter& w, int j, int a) {
    const OptionRecord& SPO = o_.StatePensionOptions;
    w.lower(C::kWealth) = o_.schedules.column11(j);
    if (j == 1) {
      w.points(C::kWealth) = SPO(17);
      w.upper(C::kWealth) = SPO(9);
      return;
    }
    w.points(C::kWealth) = a <= g_.ramp_end_age       ? ramp(17, 18, j)
                           : a <= g_.last_working_age ? SPO(18)
                                                      : SPO(20);
    // The previous age's upper bound, already capped, is the base for this one.
    const double h = out_.axis(j - 1, kUpper, static_cast<int>(C::kWealth));
    // Return on the previous bound plus the top wage level. With h = 100000, r_ = 0.03 and SPO(8)
    // = 50000 it is 53000; below age 35 the bound then grows by 53000 * 0.7 * 0.15 = 5565.
    const double saving = r_ * h + SPO(8);
    double growth = 0.0;
    if (a < 35) {
      growth = saving * 0.7 * 0.15;
    } else if (a <= g_.ramp_end_age) {
      // The branches are tried in order, so the lump sum below is added only if the take-up age is
      // at least 35 and lies past the ramp. From the last working age on, growth stays 0 unless
      // that is the take-up age.
      growth = saving * 0.7 * 0.25;
    } else if (a == g_.earliest_pension_take_up_age) {
      const OptionRecord& U = o_.PensionOptions;
      const double pots =
          out_.axis(j - 1, kUpper, static_cast<int>(C::kOccupationalPension)) * U(160) +
          out_.axis(j - 1, kUpper, static_cast<int>(C::kPersonalPension)) * U(159);
      growth = saving * 0.7 * 0.35 + pots * derived_.pension_lump_sum_factor;
    } else if (a < g_.last_working_age) {
      growth = saving * 0.7 * 0.1;
    }
    w.upper(C::kWealth) = std::min(SPO(11), h + growth);
  }

  void wage(AgeWriter& w, int j, int a) {
    const OptionRecord& SPO = o_.StatePensionOptions;
    w.points(C::kWage) = j == 1 ? SPO(13) : a <= g_.ramp_end_age ? ramp(13, 14, j) : SPO(14);
    if (!s_.estimated_wage_equation) {
      w.lower(C::kWage) = SPO(7);
      w.upper(C::kWage) = SPO(8);
      return;
    }
    const OptionRecord& W = o_.WageEquationParameters;
    double profile;
    if (!s_.wage_profile_from_table) {
      profile = W(14) * a + W(13) + W(15) / (W(16) + a);
    } else {
      const Vec1<double>& table = derived_.wage_age_profile;
      // A short table is refused here, since the lookup below would read past its end.
      if (table.size() < j)
        fatal_stop({format("the wage age profile of the decision wage factors has %lld ages, "
                           "but the state grid needs age index %d",
                           static_cast<long long>(table.size()), j),
                    "(WageEquationParameters element 24 takes the wage profile from that table)"});
      profile = W(13) + table(j);
    }
    const WageEquationTerms& t = wage_terms_;
    // The axis holds what remains of the log wage after the profile and the two effects. At the
    // lower bound, adding back the profile and both 7% quantiles gives log(SPO(7)): with
    // log(SPO(7)) = 4.6, a profile of 4 and quantiles of -0.3 and -0.2, the bound is 4.6 - 3.5 =
    // 1.1.
    w.lower(C::kWage) = std::log(SPO(7)) - (profile + t.q1lo + t.q2lo);
    w.upper(C::kWage) = std::log(SPO(8)) - (profile + t.q1hi + t.q2hi + t.education);
  }

  // An occupational pension that has ended keeps one point at 0, and the
  // personal pension then keeps no points at that age.
  void occupational_pension(AgeWriter& w, int j, int a) {
    const OptionRecord& U = o_.PensionOptions;
    const OptionRecord& SPO = o_.StatePensionOptions;
    w.lower(C::kOccupationalPension) = 0.0;
    // Reset at each age, before the early return for the first one, so personal_pension never sees
    // the previous age's answer.
    occupational_ended_ = false;
    if (j == 1) {
      w.upper(C::kOccupationalPension) = U(40);
      w.points(C::kOccupationalPension) = SPO(23);
      return;
    }
    const bool no_annuity_left = a > g_.latest_pension_take_up_age && s_.no_annuity;
    const bool fixed_term_over = s_.fixed_term_annuity && a > nint(U(158));
    if (no_annuity_left || fixed_term_over) {
      w.upper(C::kOccupationalPension) = 0.0;
      w.points(C::kOccupationalPension) = 1.0;
      occupational_ended_ = true;
      return;
    }
    w.upper(C::kOccupationalPension) = a < g_.earliest_pension_take_up_age ? U(40) : U(41);
    w.points(C::kOccupationalPension) = a <= g_.ramp_end_age       ? ramp(23, 24, j)
                                        : a <= g_.last_working_age ? SPO(24)
                                                                   : SPO(26);
  }

  void personal_pension(AgeWriter& w, int j, int a) {
    const OptionRecord& U = o_.PensionOptions;
    const OptionRecord& SPO = o_.StatePensionOptions;
    w.lower(C::kPersonalPension) = 0.0;
    // After the latest take-up age the upper bound falls to 0, as no pot is left to hold.
    w.upper(C::kPersonalPension) = j == 1 || a <= g_.latest_pension_take_up_age ? U(39) : 0.0;
    if (j == 1) {
      w.points(C::kPersonalPension) = SPO(21);
    } else if (!occupational_ended_) {
      w.points(C::kPersonalPension) = a <= g_.ramp_end_age ? ramp(21, 22, j) : SPO(22);
    }
  }

  void pension_rights(AgeWriter& w, int j, int a) {
    const OptionRecord& U = o_.PensionOptions;
    w.points(C::kCp2PensionRights) = o_.StatePensionOptions(30);
    w.lower(C::kCp2PensionRights) = 0.0;
    // A zero divisor is refused by the assembly when the dimension is active.
    if (j == 1) {
      const double years = g_.earliest_state_pension_age - o_.ModelOptions(6);
      // A zero span gives 0 instead of a division, so jobs without this axis can still compute
      // their values.
      w.upper(C::kCp2PensionRights) = years != 0.0 ? rights_accrual_ / years : 0.0;
      return;
    }
    const double h = out_.axis(j - 1, kUpper, static_cast<int>(C::kCp2PensionRights));
    const bool accrues = a <= nint(o_.PolicyParameters(84)) && g_.ramp_divisor != 0.0;
    // Added to the revalued previous bound up to the latest take-up age. With h = 1000, U(109) =
    // 0.02 and an accrual of 2, the bound before take-up is 1022.
    const double accrual = accrues ? rights_accrual_ / g_.ramp_divisor : 0.0;
    double upper;
    if (a < g_.earliest_pension_take_up_age)
      upper = h * (1.0 + U(109)) + accrual;
    else if (a <= g_.latest_pension_take_up_age)
      upper = h * (1.0 + std::max(U(109), U(110))) + accrual;
    else
      upper = h * (1.0 + U(110));
    w.upper(C::kCp2PensionRights) = upper;
  }

  void children(int j, int a) {
    const OptionRecord& D = o_.DemographicOptions;
    const double M6 = o_.ModelOptions(6);
    const int window = nint(D(6));
    for (int k = 1; k <= g_.child_group_count; ++k) {
      // Each group has a pair of options: group 1 reads its cap from D(8) and its birth age from
      // D(9), group 2 from D(10) and D(11).
      const double birth_age = D(7 + 2 * k), cap = D(6 + 2 * k);
      bool present;
      if (j == 1) {
        present = nint(birth_age - M6 + 1.0) <= 1 && nint(birth_age + D(6) - M6 + 1.0) > 1;
      } else {
        const int start = nint(birth_age);
        // A birth age of 30 with a window of 18 makes the group present from age 30 to age 48,
        // both included.
        present = start <= a && a - start <= window;
      }
      const double upper = present ? cap : 0.0;
      // One point for each number of children including none: a cap of 2 gives the three points 0,
      // 1 and 2, and an absent group keeps one point at 0.
      out_.children(j, kPoints, k) = upper + 1.0;
      out_.children(j, kLower, k) = 0.0;
      out_.children(j, kUpper, k) = upper;
    }
  }

  // The builder refers to its inputs and its output instead of copying them, so they must all
  // outlive it.
  const JobOptions& o_;
  const GridSwitches& s_;
  const GridAges& g_;
  const StateGridDerivedInputs& derived_;
  CandidateAxisValues& out_;
  double r_ = 0.0;
  double rights_accrual_ = 0.0;
  WageEquationTerms wage_terms_;
  // Set by occupational_pension for the current age and read by personal_pension straight after.
  bool occupational_ended_ = false;
};

}  // namespace

double wealth_bound_return_factor(const Job& job) {
  const OptionRecord& X = job.options.ExpectationOptions;
  if (!state_switch::risky_investment(job.options)) return X(1);
  const int n = nint(X(4));
  // At least one node must exist, because the last one is read below.
  if (n < 1)
    fatal_stop(
        {format("ExpectationOptions element 4 asks for %d Gauss-Hermite points of the "
                "risky return; at least 1 is needed",
                n)});
  Vec1<double> nodes(n), weights(n);
  compute_gauss_hermite_rule(n, nodes, weights);
  // The return at the last node of the rule, scaled by 0.8. The expression equals 0.8 * X(8) *
  // exp(X(9) * node): with X(8) = 1.05 and an exponent of 0.3 it is about 1.134.
  return 0.8 * std::exp(std::log(X(8)) + X(9) * nodes(n));
}

CandidateAxisValues compute_candidate_axis_values(const Job& job, const GridSwitches& s,
                                                  const GridAges& g,
                                                  const StateGridDerivedInputs& derived) {
  const int age_count = job.settings.age_count;
  CandidateAxisValues out;
  out.axis.resize(age_count, 3, kGridCandidateCount);
  out.children.resize(age_count, 3, g.child_group_count);
  CandidateBuilder builder(job, s, g, derived, out);
  for (int j = 1; j <= age_count; ++j) builder.age(j);
  return out;
}
