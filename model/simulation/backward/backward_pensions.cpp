/*
 * Undoes one year of pension saving, accrual and payment for a unit, so that balances at column t
 * + 1 yield those at column t. State travels through the context: the `_next` fields hold the next
 * column adjusted for a change of adults, while `op`, `pp`, `cp1` and `cp2` are worked on in place
 * until they are stored. Order matters, because contributions come off before growth is divided
 * out, contracting out decides whether the second tier accrues, and state pension income reads
 * what the discounting leaves. Bounds and valuation then work on the stored columns.
 */
#include "simulation/backward/backward_pensions.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/event_table_reads.h"

namespace {

[[noreturn]] void zero_divisor(const char* what, int row) {
  fatal_stop({std::string("backward pension accounts of row ") + std::to_string(row) + ": " +
                  what + " is 0",
              "a nonzero value is expected - please revise model parameters and restart"});
}

// With both switches off, the next year's `cp1` is taken as 0 and no first-tier amount is paid.
bool first_tier_on(const OptionRecord& po) { return po(21) > 0.5 || po(22) > 0.5; }
bool second_tier_on(const OptionRecord& po) { return po(23) > 0.5 || po(6) > 0.5; }

// The contribution category of the unit, 0 without categories.
int category(const BackwardStep& b) {
  // The result serves as an offset into option elements, so 0 addresses the element just before
  // that of category 1.
  const PopulationStore& s = b.job.population;
  return s.PPcr.present() ? nint(s.PPcr(b.row, b.t)) : 0;
}

// The age-band rate of the contribution cap: `first` up to the age of
// element first + 1, first + 2 up to that of first + 3, first + 4 above.
double age_band_rate(const OptionRecord& ao, int first, int age) {
  // With bands ending at 35 and 50, age 35 still takes the first rate, 36 the second and 51 the
  // third.
  if (age <= nint(ao(first + 1))) return ao(first);
  if (age <= nint(ao(first + 3))) return ao(first + 2);
  return ao(first + 4);
}

// A negative `cap`, which arises when cp2 takes more than the shared room, gives a pot of 0. With
// cap 80, limits 100 and 90 and a value of 120 the result is 80.
double bounded_pot(double cap, double limit1, double value, double limit2) {
  return std::max(0.0, std::min({cap, limit1, value, limit2}));
}

}  // namespace

void prepare_backward_pensions(BackwardStep& b) {
  const Job& job = b.job;
  BackwardStepContext& x = b.x;
  const PopulationStore& s = job.population;
  x.receipt_age = nint(table_at(s.prec, "prec", b.row, b.record(2) + 1));
  x.annuity_price = table_at(job.derived.AgeYearDemographicProfiles(2), "AnnuityPriceTable",
                             x.age_index, x.year_index);
  x.pot_unit_price = job.settings.pension_scale_value;
  const int mode = job.settings.pension_state_mode;
  // The factor expresses cp2 in units of the pot it shares a bound with; outside modes 2 to 4 it
  // stays 0.
  x.cp2_value_factor = 0.0;
  if (mode >= 2 && mode <= 4)
    x.cp2_value_factor = table_at(job.pension_revaluation_factors, "cp2_value_factors",
                                  x.age_index, b.record(11));
  // The retired branch skips the contribution steps, so these zeros are the contribution values it
  // goes on with.
  x.contracted_out = 0;
  x.op_employee = x.pp_employee = x.op_total = x.pp_total = 0.0;
  x.second_tier_income = 0.0;
}

void read_retired_pensions(BackwardStep& b) {
  const JobOptions& o = b.job.options;
  const OptionRecord& po = o.PensionOptions;
  PopulationStore& s = b.job.population;
  BackwardStepContext& x = b.x;
  const int row = b.row, t1 = b.t + 1;
  // Private pensions count when `po(156)` is on and, if `po(157)` activates the limit, the age
  // index is still below it. With `po(158)` 75 and `ModelOptions(6)` 20 the limit is 56, so index
  // 55 passes and 56 does not.
  const bool annuity =
      po(156) > 0.5 && (po(157) < 0.5 || x.age_index < nint(po(158) - o.ModelOptions(6) + 1.0));
  const double op1 = annuity ? held_or_zero(s.OPpen, row, t1) : 0.0;
  const double pp1 = annuity ? held_or_zero(s.PPpen, row, t1) : 0.0;
  const double c11 = first_tier_on(po) ? held_or_zero(s.cp1, row, t1) : 0.0;
  const double c21 = second_tier_on(po) ? held_or_zero(s.cp2, row, t1) : 0.0;
  x.op_next = scale_for_composition(b, CompositionKind::kPension, true, op1);
  x.pp_next = scale_for_composition(b, CompositionKind::kPension, true, pp1);
  x.cp1_next = scale_for_composition(b, CompositionKind::kPension, true, c11);
  x.cp2_next = scale_for_composition(b, CompositionKind::kPension, true, c21);
  // Payments of the next column carry one more uprating, which division takes out: 103 at a rate
  // of 0.03 becomes 100. `cp1` counts contribution years and is carried over unchanged.
  x.op = x.op_next / (1.0 + po(164));
  x.pp = x.pp_next / (1.0 + po(164));
  s.peninc(row, b.t) = x.op + x.pp;
  x.cp2 = x.cp2_next / (1.0 + po(110));
  x.cp1 = x.cp1_next;
  // Has to be set before the call below, which starts from this amount and adds the first tier to
  // it.
  x.second_tier_income = x.cp2;
  compute_state_pension_income(b);
}

void assign_contribution_category(BackwardStep& b) {
  const JobOptions& o = b.job.options;
  const OptionRecord& po = o.PensionOptions;
  PopulationStore& s = b.job.population;
  const BackwardStepContext& x = b.x;
  if (!s.PPcr.present()) return;
  if (!(po(14) > 0.5 &&
        x.age < std::max(b.record(15),
                         nint((1.0 + o.ModelOptions(5)) * o.PolicyParameters(59)))))
    return;
  const int row = b.row, t = b.t;
  // Without take-up shares in the three wage bands there is nothing to draw from, so the category
  // of the next column is carried back.
  if (!(po(83) + po(84) + po(85) > 0.00001)) {
    s.PPcr(row, t) = s.PPcr(row, t + 1);
    return;
  }
  const double w = x.wage_rate;
  const double u = table_at(b.job.innovations.pension_rate_category_draws,
                            "pension category draws (innovation 3)", row, x.age_index);
  int p, q;  // elements of the band's share and of its first category weight
  if (po(64) * x.earnings_index >= w) {
    p = 83, q = 65;
  } else if (po(70) * x.earnings_index >= w) {
    p = 84, q = 71;
  } else {
    p = 85, q = 77;
  }
  const double share = po(p);
  double cumulative = 0.0;
  for (int k = 1; k <= 4; ++k) {
    // One draw decides both whether the unit has a category and which: with a share of 0.5 and
    // weights 0.2 and 0.3 the limits are 0.1 and 0.25, so a draw of 0.18 gives category 2.
    cumulative += po(q + k - 1);
    if (u <= cumulative * share) {
      s.PPcr(row, t) = k;
      return;
    }
  }
  // The fifth category takes what the first four weights leave below the share. A draw above the
  // share writes nothing, and the stored category stays.
  if (u <= share) s.PPcr(row, t) = 5;
}

void compute_pension_contributions(BackwardStep& b) {
  const JobOptions& o = b.job.options;
  const OptionRecord& po = o.PensionOptions;
  const OptionRecord& ao = o.PolicyParameters;
  PopulationStore& s = b.job.population;
  BackwardStepContext& x = b.x;
  SimulationWork& work = b.work;
  const int row = b.row, c = b.c, t = b.t;
  const double E10 = x.earnings_index;
  const double labinc = s.labinc(row, t);
  double h = 0.0, bb = 0.0, op_total = 0.0, pp_total = 0.0;
  int m = 0;
  const double total = x.earnings1 + x.earnings2;
  // Scales the ceilings to the unit: 1 with one earner, 2 with two equal ones, 500 / 300 = 1.67
  // for earnings of 300 and 200. The test on the total keeps the division away from 0.
  x.earnings_ratio = total > 0.01 ? total / std::max(x.earnings1, x.earnings2) : 0.0;
  const double semp = held_or_zero(s.semp, row, c);

  // Contributions stop at the receipt age unless `ao(59)` lets them run to the age in
  // `ModelOptions(5)`, and a self-employed unit needs its own option. Otherwise the zeros set
  // above are what gets stored.
  const bool contributing =
      (x.age < x.receipt_age || (ao(59) > 0.5 && x.age <= nint(o.ModelOptions(5)))) &&
      (semp < 0.5 || o.SelfEmploymentOptions(2) > 0.5);
  if (contributing) {
    // Occupational scheme.
    if (o.ModelOptions(11) > 0.1 && labinc > po(171) * E10) {
      const double base = std::min(labinc, E10 * x.earnings_ratio * po(172));
      if (semp > 0.5) {
        h = po(176) * base;
        op_total = h;
      } else if (held_or_zero(s.pubsec, row, c) < 0.5) {
        op_total = (po(178) + po(174)) * base;
        h = po(174) * base;
      } else {
        op_total = (po(179) + po(175)) * base;
        h = po(175) * base;
      }
      // `m` ends up in `contracted_out`, which makes accrue_second_tier_backward skip the year;
      // either scheme can set it.
      if (po(112) > 0.5) m = 1;
    }
    // Personal scheme.
    if (o.ModelOptions(26) > 0.1 && std::max(x.earnings1, x.earnings2) > po(32) * E10 &&
        labinc < po(33) * E10) {
      const double X = labinc - po(29) * E10;
      const int k = category(b);
      const bool categories = po(14) > 0.5;
      double floor_rate, employer1, employer2, kink;
      if (semp > 0.5) {
        floor_rate = o.SelfEmploymentOptions(24);
        employer1 = employer2 = 0.0;
        kink = 1e9;
      } else {
        floor_rate = categories ? po(51 + k) : po(27);
        employer1 = categories ? po(56 + k) : po(31);
        // Without a second employer step the kink is put out of reach and both employer rates
        // agree, so the interpolation below yields the single rate.
        if (po(144) < 0.5) {
          employer2 = employer1;
          kink = 1e9;
        } else {
          kink = categories ? po(144 + k) : po(145);
          employer2 = categories ? po(149 + k) : po(150);
          // The interpolation needs the lower rate first. If the two are equal, the first and last
          // cases below cover `r` and the division by their difference is not reached.
          if (kink <= floor_rate) {
            std::swap(kink, floor_rate);
            std::swap(employer1, employer2);
          }
        }
      }
      bool scheme_test = true;
      if (po(11) > 0.5) {
        // The employer rate follows the unit's rate `r`: in proportion up to the floor, linearly
        // up to the kink, flat beyond. With a floor of 0.04 paying 0.03 and a kink of 0.08 paying
        // 0.05, r = 0.06 gives 0.04 and r = 0.02 gives 0.015.
        const double r = work.unit_contribution_rate(row);
        double e;
        if (floor_rate > r - 0.00001)
          e = floor_rate != 0.0 ? r / floor_rate * employer1 : 0.0;
        else if (kink > r - 0.00001)
          e = employer1 + (r - floor_rate) / (kink - floor_rate) * (employer2 - employer1);
        else
          e = employer2;
        pp_total = (e + r) * X;
        bb = X * r;
        // A rate below the floor does not earn contracted-out status; the tolerance lets a rate
        // equal to the floor pass despite rounding.
        scheme_test = !(r < floor_rate - 0.00001);
      } else {
        // Without a free choice the floor is the unit's rate, written back so that the work entry
        // agrees with the contributions.
        work.unit_contribution_rate(row) = floor_rate;
        pp_total = (employer1 + floor_rate) * X;
        bb = X * floor_rate;
      }
      if (scheme_test && (categories ? po(112 + k) : po(113)) > 0.5) m = 1;
    }
  }

  // Cap on the contributions of the year.
  if (!s.OPcont.present()) op_total = 0.0;
  if (!s.PPcont.present()) pp_total = 0.0;
  const double sum = (s.OPcont.present() ? ao(39) * op_total : 0.0) +
                     (s.PPcont.present() ? ao(40) * pp_total : 0.0);
  if (sum > 0.00001) {
    // The two age-dependent limits are divided by 52 and added, and only schemes flagged by
    // `ao(39)` and `ao(40)` count against them and are cut. With both flagged, totals of 60 and 40
    // against a cap of 80 shrink by 0.8 to 48 and 32.
    const double a1 = age_band_rate(ao, 26, x.age), a2 = age_band_rate(ao, 34, x.age);
    const double cap = (a1 / 52.0 + a2 / 52.0) * x.earnings_ratio * E10;
    if (sum > cap + 0.00001) {
      const double f = cap / sum;
      if (ao(39) > 0.5) {
        h *= f;
        op_total *= f;
      }
      if (ao(40) > 0.5) {
        bb *= f;
        pp_total *= f;
      }
    }
  }
  x.op_employee = h;
  x.pp_employee = bb;
  x.op_total = op_total;
  x.pp_total = pp_total;
  x.contracted_out = m;
  if (s.OPcont.present()) s.OPcont(row, t) = op_total;
  if (s.PPcont.present()) s.PPcont(row, t) = pp_total;
}

// Replaces money by units in place, so it must run once after each compute_pension_contributions
// and before bring_pots_backward, which subtracts units. From the receipt age on the divisor is
// the annuity price, because pots are then income: 200 at a price of 20 is 10.
void convert_pension_contributions(BackwardStep& b) {
  PopulationStore& s = b.job.population;
  const BackwardStepContext& x = b.x;
  const int row = b.row, t = b.t;
  const bool before = x.age < x.receipt_age;
  const double price = before ? x.pot_unit_price : x.annuity_price;
  if (price == 0.0)
    zero_divisor(before ? "pension_pot_unit_price" : "the annuity price of the year", row);
  if (s.OPcont.present()) s.OPcont(row, t) /= price;
  if (s.PPcont.present()) s.PPcont(row, t) /= price;
  if ((s.OPcont.present() && s.OPcont(row, t) < 0.0) ||
      (s.PPcont.present() && s.PPcont(row, t) < 0.0))
    fatal_stop({"Negative pension contributions generated - error in code"});
  s.ppc(row, t) = x.op_employee + x.pp_employee;
}

void bring_pots_backward(BackwardStep& b) {
  const JobOptions& o = b.job.options;
  const PopulationStore& s = b.job.population;
  BackwardStepContext& x = b.x;
  const int row = b.row, t = b.t, t1 = b.t + 1;
  const bool older = x.age >= nint(o.ExpectationOptions(14));
  auto scaled = [&](double v) {
    return scale_for_composition(b, CompositionKind::kPension, older, v);
  };
  x.op_next = scaled(held_or_zero(s.OPpen, row, t1));
  x.pp_next = scaled(held_or_zero(s.PPpen, row, t1));
  x.cp1_next = scaled(first_tier_on(o.PensionOptions) ? held_or_zero(s.cp1, row, t1) : 0.0);
  x.cp2_next = scaled(held_or_zero(s.cp2, row, t1));
  // The contribution comes off before discount_pensions divides by growth, reversing a year in
  // which it was added after growth: (108 - 5) / 1.03 = 100. A contribution larger than the pot
  // leaves 0.
  x.op = s.OPcont.present() ? std::max(0.0, x.op_next - s.OPcont(row, t)) : 0.0;
  x.pp = s.PPcont.present() ? std::max(0.0, x.pp_next - s.PPcont(row, t)) : 0.0;
  x.cp1 = x.cp1_next;
  x.cp2 = x.cp2_next;
}

void accrue_first_tier_backward(BackwardStep& b) {
  const JobOptions& o = b.job.options;
  const OptionRecord& po = o.PensionOptions;
  const PopulationStore& s = b.job.population;
  BackwardStepContext& x = b.x;
  const int row = b.row, c = b.c, t = b.t;
  if (!(x.age <= nint(po(123)) + b.record(10) && first_tier_on(po))) return;
  const double T1 = po(96) * x.earnings_index;
  const bool credit1 = nint(s.emp1(row, t)) == 0 && po(97) > 0.5;
  const bool credit2 = nint(s.emp2(row, t)) == 0 && po(97) > 0.5;
  const bool age_window = nint(po(99)) <= x.age && x.age <= nint(po(100));
  bool care = false;
  if (po(98) > 0.5) {
    if (o.ModelOptions(19) < 0.5) {
      care = age_window;
    } else {
      // Child ages are derived by subtracting the slot's option value from the adult's age: 35
      // less 28 is 7. Without children 999 remains, which fails any limit below it.
      int youngest = 999;
      if (s.nk_all.present())
        for (int j = 1; j <= s.nk_all.extent(3); ++j)
          if (s.nk_all(row, c, j) > 0.5)
            youngest = std::min(youngest, x.age - nint(o.DemographicOptions(7 + 2 * j)));
      care = nint(po(132)) >= youngest;
    }
  }
  const bool couple = s.na(row, c) > 1.5;
  const bool partner = couple && (x.earnings2 > T1 || credit2);
  int years = 0;
  // Care gives one adult a year. If the first adult qualifies by earnings or credit, care can
  // serve the partner, so a couple gets 2; if not, it serves the first, and the partner needs
  // earnings or a credit to make it 2.
  if (o.ModelOptions(18) > 0.5) {
    if (x.earnings1 >= T1 || credit1)
      years = couple && (partner || care) ? 2 : 1;
    else if (care)
      years = partner ? 2 : 1;
    else
      years = partner ? 1 : 0;
  } else if (x.cp1 > 0.0 && (s.labinc(row, t) >= T1 || credit1 || (po(98) > 0.5 && age_window))) {
    years = 1;
  }
  for (int k = 0; k < years; ++k) x.cp1 = std::max(0.0, x.cp1 - 1.0);
}

void accrue_second_tier_backward(BackwardStep& b) {
  const JobOptions& o = b.job.options;
  const OptionRecord& po = o.PensionOptions;
  const PopulationStore& s = b.job.population;
  BackwardStepContext& x = b.x;
  const int row = b.row, c = b.c, t = b.t;
  // Nothing accrues while contracted out, so compute_pension_contributions must have run for the
  // same attempt.
  if (!(x.age < x.receipt_age && second_tier_on(po) && x.contracted_out == 0 &&
        x.age < b.record(10)))
    return;
  const double E10 = x.earnings_index;
  const double LEL = po(104) * E10, LET = po(105) * E10, UEL = po(106) * E10;
  const double n = b.record(10) - o.ModelOptions(6);
  if (n == 0.0) zero_divisor("the working years before the pensionable age", row);
  auto deduct = [&](double earnings) {
    // A flat part between the two lower limits plus an earnings-related part up to `UEL`, spread
    // over `n` years. With n 40, rates 0.4 and 0.2, index 100 and limit elements 1, 3 and 8,
    // earnings of 500 deduct 2 + 1 = 3, and credited earnings of 0 still deduct 2.
    const double d = po(107) / n * (po(105) - po(104)) * E10 +
                     po(108) / n * std::max(0.0, std::min(earnings, UEL) - LET);
    x.cp2 = std::max(0.0, x.cp2 - d);
  };
  const bool window = nint(po(120)) <= x.age && x.age <= nint(po(121)) && po(119) > 0.5;
  if (o.ModelOptions(18) > 0.5) {
    const bool by_earnings = x.earnings1 >= LEL;
    const bool by_credit = nint(s.emp1(row, t)) == 0 && po(118) > 0.5;
    if (by_earnings || by_credit || window) deduct(x.earnings1);
    if (s.na(row, c) > 1.5) {
      // The age window credits one adult: when it is the sole reason the first one qualifies, the
      // partner cannot use it as well.
      const bool only_window = window && !by_earnings && !by_credit;
      const bool partner = x.earnings2 > LEL || (nint(s.emp2(row, t)) == 0 && po(118) > 0.5) ||
                           (window && !only_window);
      if (partner) deduct(x.earnings2);
    }
  } else {
    const double labinc = s.labinc(row, t);
    if (labinc >= LEL || (nint(s.emp1(row, t)) == 0 && po(118) > 0.5) || window) deduct(labinc);
  }
}

void discount_pensions(BackwardStep& b) {
  Job& job = b.job;
  const JobOptions& o = job.options;
  const OptionRecord& po = o.PensionOptions;
  PopulationStore& s = job.population;
  BackwardStepContext& x = b.x;
  if (x.age < x.receipt_age) {
    double g = 1.0 + po(36);
    if (po(14) > 0.5) g -= po(123 + category(b));
    if (o.ModelOptions(26) * po(15) > 0.1) {
      const OptionRecord& eo = o.ExpectationOptions;
      if (eo(9) == 0.0) zero_divisor("ExpectationOptions element 9", b.row);
      const double risky =
          table_at(job.derived.MacroYearSeries(1), "risky_r", x.year_index);
      // Standardises the year's log risky return with `eo(8)` and `eo(9)` and rescales it by
      // `po(37)`; the last term is the lognormal mean correction. When risky equals `eo(8)` and
      // `po(37)` is 0.2, the result is g times exp(-0.02), about 0.98 g.
      g = std::exp((std::log(risky) - std::log(eo(8))) / eo(9) * po(37) + std::log(g) -
                   po(37) * po(37) * 0.5);
    }
    if (g == 0.0) zero_divisor("the personal pot return factor", b.row);
    if (b.factors(1) == 0.0) zero_divisor("the pension fund return factor", b.row);
    x.cp2 /= 1.0 + po(109);
    x.pp /= g;
    x.op /= b.factors(1);
    // The entitlement is not yet in payment, so compute_state_pension_income must start from 0.
    x.second_tier_income = 0.0;
  } else {
    x.op /= 1.0 + po(164);
    x.pp /= 1.0 + po(164);
    x.cp2 /= 1.0 + po(110);
    s.peninc(b.row, b.t) = x.op + x.pp;
    x.second_tier_income = x.cp2;
  }
}

void compute_state_pension_income(BackwardStep& b) {
  const JobOptions& o = b.job.options;
  const OptionRecord& po = o.PensionOptions;
  BackwardStepContext& x = b.x;
  const double q = x.second_tier_income;
  x.state_pension_income = q;
  if (!((x.retired || x.age >= b.record(10)) && first_tier_on(po))) return;
  const double Y = x.retired ? x.cp1_next : x.cp1;
  const double F = po(95);
  const double adults = b.job.population.na(b.row, b.c);
  const double uprating = b.factors(6);
  // Up to one full record the payment is proportional, and below the minimum `po(122)` nothing is
  // added. With F 30, Y 15 and a rate of 100 the amount is 50 before uprating.
  if (Y <= F) {
    if (po(122) <= Y + 0.00001) {
      if (F == 0.0) zero_divisor("PensionOptions element 95 (the full contribution record)", b.row);
      const double rate = po(93) < (adults - 1.0) * po(94) ? po(94) : po(93);
      x.state_pension_income = q + rate * Y / F * uprating;
    }
    return;
  }
  // Above one full record, a couple whose excess meets the minimum is paid for up to two records:
  // with F 30, Y 45, `po(93)` 100 and `po(94)` 140, 1.5 times 100 beats 140.
  double rate;
  if (adults < 1.5)
    rate = po(93);
  else if (po(122) <= Y - F + 0.00001)
    rate = std::max(std::min(2.0, Y / F) * po(93), po(94));
  else
    rate = std::max(po(94), po(93));
  x.state_pension_income = q + rate * uprating;
}

double invert_receipt_age_purchase(BackwardStep& b) {
  const JobOptions& o = b.job.options;
  const OptionRecord& po = o.PensionOptions;
  const OptionRecord& ao = o.PolicyParameters;
  BackwardStepContext& x = b.x;
  if (x.receipt_age != x.age) return 0.0;
  const double l = po(159), share = po(160), v = po(161);
  const double tau = x.age < b.record(13) ? ao(48) : (x.age < b.record(14) ? ao(53) : ao(58));
  const double rho = x.pot_unit_price, a_t = x.annuity_price;
  if (a_t == 0.0) zero_divisor("the annuity price of the year", b.row);
  if (rho == 0.0) zero_divisor("pension_pot_unit_price", b.row);
  // Income of 30 with `l` 0.25, annuity price 10 and unit price 1 comes from a pot of 30 / 0.75 *
  // 10 = 400. If the whole pot went into the lump sum, no income is left to infer it from, and it
  // is set to 0.
  x.pp = l < 1.0 ? x.pp / (1.0 - l) / rho * a_t : 0.0;
  x.wealth -= rho * l * x.pp * (1.0 - tau);
  // The pot P and prior wealth W solve two equations: wealth after = (1 - v) W + d P, and income
  // after = ((1 - share) rho P + v W) / a_t. Eliminating W gives `den`. With v 0, share 0.25, no
  // tax, unit price 1, annuity price 10 and income 30, P is 30 / 0.075 = 400 and wealth falls by
  // 100.
  const double d = (1.0 - tau) * share * rho;
  const double den = (1.0 - share) * rho / a_t * (1.0 - v) - d * v / a_t;
  if (den != 0.0) {
    if (v == 1.0) zero_divisor("one less PensionOptions element 161", b.row);
    x.op = (x.op * (1.0 - v) - v / a_t * x.wealth) / den;
    x.wealth = (x.wealth - d * x.op) / (1.0 - v);
  } else {
    x.op = 0.0;
  }
  return tau * rho * (share * x.op + l * x.pp);
}

void store_pension_accounts(BackwardStep& b) {
  PopulationStore& s = b.job.population;
  const BackwardStepContext& x = b.x;
  const int row = b.row, t = b.t;
  if (s.cp1.present()) s.cp1(row, t) = x.cp1;
  if (s.cp2.present()) s.cp2(row, t) = x.cp2;
  if (s.PPpen.present()) s.PPpen(row, t) = x.pp;
  if (s.OPpen.present()) s.OPpen(row, t) = x.op;
}

void bound_pension_accounts(BackwardStep& b) {
  Job& job = b.job;
  const JobOptions& o = job.options;
  const OptionRecord& po = o.PensionOptions;
  PopulationStore& s = job.population;
  const BackwardStepContext& x = b.x;
  const int row = b.row, c = b.c, t = b.t;
  if (first_tier_on(po) && s.cp1.present()) {
    const bool single = o.ModelOptions(18) > 0.5 && s.na(row, c) < 1.5;
    const double cap = single ? o.StatePensionOptions(6) * 0.5 : o.StatePensionOptions(6);
    s.cp1(row, t) = std::min(cap, std::max(0.0, s.cp1(row, t)));
  }
  const int mode = job.settings.pension_state_mode;
  const double N39 = po(39), N40 = po(40), N41 = po(41);
  const double fc = x.cp2_value_factor;
  auto cp2 = [&] { return held_or_zero(s.cp2, row, t); };
  auto cap_cp2 = [&] {
    if (s.cp2.present()) s.cp2(row, t) = std::min(x.cp2_cap, s.cp2(row, t));
  };
  // Strictly past the receipt age the pots are income. In the receipt year itself the inversion
  // has already put them back into pot units, so that year takes the rules further down.
  if (x.receipt_age < x.age) {
    if (mode == 1) {
      cap_cp2();
    } else if (mode == 3 || (mode == 2 && o.ModelOptions(11) > 0.5)) {
      // The personal pot gets what the other two leave: with `op_cap` 200 and cp2 worth 50, an
      // occupational amount of 120 stays and a personal amount of 60 is cut to 30.
      if (s.OPpen.present())
        s.OPpen(row, t) = bounded_pot(x.op_cap - cp2() * fc, N41, s.OPpen(row, t), N40);
      if (s.PPpen.present())
        s.PPpen(row, t) = bounded_pot(x.op_cap - held_or_zero(s.OPpen, row, t) - cp2() * fc, N41,
                                      s.PPpen(row, t), N40);
    } else if (s.OPpen.present()) {
      s.OPpen(row, t) = bounded_pot(x.op_cap, N41, s.OPpen(row, t), N40);
      if (s.PPpen.present())
        s.PPpen(row, t) = bounded_pot(x.op_cap - s.OPpen(row, t), N41, s.PPpen(row, t), N40);
    } else if (mode == 2 || mode == 4) {
      if (s.PPpen.present())
        s.PPpen(row, t) = bounded_pot(x.op_cap - cp2() * fc, N41, s.PPpen(row, t), N40);
    } else if (s.PPpen.present()) {
      s.PPpen(row, t) = bounded_pot(x.op_cap, N41, s.PPpen(row, t), N40);
    }
    return;
  }
  // Until then cp2 is either bounded on its own, in modes 1 and 2, or takes room from one pot: the
  // occupational one in mode 3, the personal one in mode 4.
  if (mode == 1 || mode == 2) cap_cp2();
  if (mode == 3) {
    if (s.OPpen.present())
      s.OPpen(row, t) = bounded_pot(x.op_cap - cp2() * fc, N41, s.OPpen(row, t), N40);
  } else if (s.OPpen.present()) {
    s.OPpen(row, t) = bounded_pot(x.op_cap, N41, s.OPpen(row, t), N40);
  }
  if (mode == 4) {
    if (s.PPpen.present())
      s.PPpen(row, t) = bounded_pot(x.pp_cap - cp2() * fc, N41, s.PPpen(row, t), N39);
    return;
  }
  if (s.PPpen.present()) s.PPpen(row, t) = bounded_pot(x.pp_cap, N41, s.PPpen(row, t), N39);
}

double value_pension_accounts(BackwardStep& b) {
  PopulationStore& s = b.job.population;
  const BackwardStepContext& x = b.x;
  const int row = b.row, t = b.t;
  // Follows the same age split as bound_pension_accounts, so the receipt year is valued at the pot
  // price.
  const double price = x.receipt_age < x.age ? x.annuity_price : x.pot_unit_price;
  double total = 0.0;
  if (s.OPpenb.present() && s.OPpen.present()) {
    s.OPpenb(row, t) = s.OPpen(row, t) * price;
    total += s.OPpenb(row, t);
  }
  if (s.PPpenb.present() && s.PPpen.present()) {
    s.PPpenb(row, t) = s.PPpen(row, t) * price;
    total += s.PPpenb(row, t);
  }
  return total;
}
