/*
 * Picks one of four routes for the two rows by comparing both death ages, then rewrites their y +
 * 1 values in the population store. Two deaths end in the bequest, and a lone reference adult only
 * has its own row scaled and settled. A partner who lives on goes through a fixed chain:
 * continuation mark, pension conversion, retirement status, balances, caps, human capital,
 * children's histories. Later steps read what earlier ones left, so the order matters. The
 * reference row must hold its y + 1 balances on entry, because these are moved or shared.
 */
#include "events/unit_split.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/balance_caps.h"
#include "events/bequests.h"
#include "events/marriage_merge.h"
#include "events/partner_rows.h"
#include "events/spouse_links.h"
#include "numerics/age_year_pension_ages.h"

void marital_transition_discrepancy() {
  fatal_stop({"discrepency in evaluating transition for marital status", kContactSupport});
}

namespace {

// The partner's own coordinates and next-age bounds (halved for a single).
struct PartnerData {
  int p = 0;
  std::int32_t A = 0, calendar_year = 0, rule = 0;
  AgeBounds bounds;
};

PartnerData partner_data(const Job& job, std::int32_t s, std::int32_t y) {
  const PopulationStore& p = job.population;
  PartnerData d;
  d.p = nint(p.age(s, y) - job.options.ModelOptions(6)) + 1;
  std::int32_t spa = 0;
  derive_age_year_and_pension_ages(job, d.p, p.bcohort(s), d.A, d.calendar_year,
                                   {.state_pension_age = &spa, .state_pension_age_rule = &d.rule});
  d.bounds = next_age_bounds(job, d.p);
  halve_single_pension_bounds(job, d.bounds);
  return d;
}

// Conversion of pension items inherited or shared by a partner younger than
// the earliest pension age from a reference adult already in receipt.
double conversion_factor(Job& job, std::int32_t r, std::int32_t s, std::int32_t y, int A,
                         int calendar_year) {
  PopulationStore& p = job.population;
  const int a_s = nint(p.age(s, y));
  // All three must hold, or the items pass on unscaled at factor 1: the partner is below the
  // earliest pension age, is still present next year, and the reference adult has reached the
  // start age in prec(r, 1).
  if (!(a_s < job.settings.earliest_pension_age && p.age(s, y + 1) > 0.5 &&
        A >= nint(p.prec(r, 1))))
    return 1.0;
  // Both indices point at next year: the age comes from column y + 1, and with a first series year
  // of 2000, calendar year 2005 gives 5 + 2 = 7, the position of 2006 when 2000 is 1.
  const int age_idx = nint(p.age(s, y + 1) - job.options.ModelOptions(6) + 1.0);
  const double factor =
      annuity_factor_at(job, age_idx, calendar_year - job.derived.first_series_year + 2);
  if (factor == 0.0)
    fatal_stop({"annuity factor of age index " + std::to_string(age_idx) +
                " is 0: a survivor's pension items cannot be converted"});
  // Side effect split_unit relies on: the start age goes back to 999, so the partner counts as not
  // yet in receipt when its retirement status is set.
  p.prec(s, 1) = 999.0;
  return job.settings.pension_scale_value / factor;
}

// Caps, value items and w2 of the reference row as a single.
void settle_reference_row(Job& job, std::int32_t r, std::int32_t y,
                          const UnitCloseArguments& args) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  AgeBounds bounds = next_age_bounds(args.bounds);
  halve_single_pension_bounds(job, bounds);
  // With one adult left, cp1 may hold at most half of StatePensionOptions(6); a smaller balance
  // stays as it is.
  if (p.cp1.present()) p.cp1(r, y + 1) = std::min(0.5 * o.StatePensionOptions(6), p.cp1(r, y + 1));
  const int age_idx = nint(args.age - o.ModelOptions(6)) + 1;
  PensionCapInputs caps;
  caps.A = args.age;
  caps.P = nint(p.prec(r, 1));
  caps.c2 = p.cp2.present() ? p.cp2(r, y + 1) : 0.0;
  caps.t = cp2_cap_factor(job, age_idx, args.pension_rule_code);
  cap_pension_items(job, r, y, caps, bounds);
  set_value_items_and_total_wealth(job, r, y, args.age, caps.P, age_idx, args.calendar_year);
}

// Single-unit clamps, caps, value items and w2 of the partner row.
void settle_partner_row(Job& job, std::int32_t s, std::int32_t y, const PartnerData& d) {
  PopulationStore& p = job.population;
  clamp_single_unit_balances(job, s, y, d.bounds);
  PensionCapInputs caps;
  caps.A = d.A;
  caps.P = nint(p.prec(s, 1));
  caps.c2 = p.cp2.present() ? p.cp2(s, y + 1) : 0.0;
  caps.t = cp2_cap_factor(job, d.p, d.rule);
  cap_pension_items(job, s, y, caps, d.bounds);
  set_value_items_and_total_wealth(job, s, y, d.A, caps.P, d.p, d.calendar_year);
}

void new_single_human_capital(Job& job, std::int32_t s, std::int32_t y, const PartnerData& d,
                              const WageFromProfiles& wage_from_profiles) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  if (!(d.A < nint(o.ModelOptions(5)))) return;
  const int e = education_level_at(job, s, d.A);
  const Array2<double>& shocks = job.innovations.wage_shocks;
  const int z_idx = d.p + 1;
  if (s > shocks.extent(1) || z_idx < 1 || z_idx > shocks.extent(2))
    fatal_stop({"human capital of row " + std::to_string(s) +
                    " needs the wage shock of age index " + std::to_string(z_idx) +
                    ", outside the innovations",
                kContactSupport});
  const double z = shocks(s, z_idx);
  const OptionRecord& W2 = o.WageEquation2Parameters;
  const OptionRecord& V = o.WageEquationParameters;
  double h;
  if (W2(1) > 0.5) {
    const double trained =
        p.training.present() && static_cast<int>(std::trunc(p.training(s, y) + 0.01)) == 1 ? 1.0
                                                                                           : 0.0;
    // Log wage index with unit weight on the present human capital; the floor of 1e-6 keeps the
    // logarithm finite at zero.
    double index = std::log(std::max(p.humcap(s, y), 1e-6)) + W2(46) + W2(45) +
                   W2(38) * p.age(s, y) + W2(99) * trained + W2(47) * z;
    for (int k = 1; k <= 5; ++k)
      if (e == k) index += W2(90 + k);
    h = std::exp(index);
  } else if (V(1) > 0.5) {
    // Linear in levels, with V(21) entering as a variance. A large negative shock can push h below
    // zero; the final clamp to d.bounds raises it to the lower bound.
    h = V(22) * p.humcap(s, y) + std::sqrt(V(21)) * z;
    if (V(23) > 0.5 && p.emp2(s, y) > 0.5) {
      const AgeSchedules& sch = o.schedules;
      // The schedule follows the adults of year y, before the split, so with ModelOptions(18) on,
      // a row that still counts two adults takes column2.
      const Vec1<double>& column =
          o.ModelOptions(18) > 0.5 && p.na(s, y) > 1.5 ? sch.column2 : sch.column1;
      if (d.p < 1 || d.p > column.size())
        fatal_stop(
            {"age schedule of the employment effect on human capital holds no value for "
             "age index " +
             std::to_string(d.p)});
      h += column(d.p);
    }
  } else {
    // Asked for only when both estimated equations are off, so a caller using one of them may pass
    // an empty function.
    if (!wage_from_profiles)
      internal_error(
          "human capital of a new single asks for the wage profiles, which are not "
          "connected to the marital transitions");
    NewSingleWageInputs in;
    in.row = s;
    in.year_column = y;
    in.age = d.A;
    in.calendar_year = d.calendar_year;
    in.education = e;
    in.semp = p.semp.present() ? p.semp(s, y) : 0.0;
    in.pubsec = p.pubsec.present() ? p.pubsec(s, y) : 0.0;
    in.adults_now = p.na(s, y);
    in.adults_next = p.na(s, y + 1);
    in.humcap = p.humcap(s, y);
    in.shock = z;
    h = wage_from_profiles(job, in);
  }
  p.humcap(s, y + 1) = std::min(d.bounds.U[2], std::max(d.bounds.L[2], h));
}

// Child-slot history column of an age, checked against the innovations.
int slot_column(const Job& job, std::int32_t row, int age, int slots) {
  const Array3<double>& h = job.innovations.children_by_age;
  // Column 1 lies table_age_offset ages before ModelOptions(6): with an offset of 3 and 20 there,
  // age 25 is in column 3 + 25 - 20 + 1 = 9.
  const int column = job.derived.table_age_offset + age - nint(job.options.ModelOptions(6)) + 1;
  if (row > h.extent(1) || column < 1 || column > h.extent(2) || slots > h.extent(3))
    fatal_stop({"split of a unit reads the child-slot history of row " + std::to_string(row) +
                    " at age column " + std::to_string(column) + ", outside the innovations",
                kContactSupport});
  return column;
}

// Children's histories move to the partner: on a take-over all children of the
// reference adult's age column; on a separation a child whose next age the
// partner's planned count holds more of than the reference adult's. A child
// aged M leaves the unit next year (slot M + 2 does not exist): it does not move.
void move_children(Job& job, std::int32_t r, std::int32_t s, std::int32_t y, bool take_over,
                   int A) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const int M = nint(o.DemographicOptions(6));
  if (!(o.ConsumptionOptions(1) > 0.5 && M >= 1 && p.child_birth_periods.present())) return;
  const Array3<double>& slots = job.innovations.children_by_age;
  const int a_s = nint(p.age(s, y));
  if (take_over) {
    const int column = slot_column(job, r, A, M + 1);
    for (int a = 0; a <= M; ++a)
      if (slots(r, column, a + 1) > 0.5) move_child_history(job, r, s, a, A, a_s);
    return;
  }
  const int next_s = slot_column(job, s, a_s + 1, M + 1);
  const int next_r = slot_column(job, r, A + 1, M + 1);
  // Compares next year's ages: a child aged 3 now is looked up at slot 5, age 4. The 0.01 margin
  // keeps rounding noise from deciding between equal counts, and a tie leaves the child with the
  // reference adult.
  for (int a = 0; a < M; ++a)
    if (slots(s, next_s, a + 2) - 0.01 > slots(r, next_r, a + 2))
      move_child_history(job, r, s, a, A, a_s);
}

}  // namespace

void split_unit(Job& job, std::int32_t r, std::int32_t s, std::int32_t y,
                const UnitCloseArguments& args, Array2<std::int32_t>& flags,
                const WageFromProfiles& wage_from_profiles) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const int n = y + 1;
  const int A = args.age;
  const int a_s = nint(p.age(s, y));
  // True when the death age is not above the present age: at 70, a death age of 70 means dying
  // before year y + 1 and 71 means surviving into it.
  const bool partner_dies = nint(p.death_age(s)) < nint(p.age(s, y) + 1.0);
  const bool reference_dies = nint(p.death_age(r)) < nint(p.age(r, y) + 1.0);
  const double e20 = o.ExpectationOptions(20), e16 = o.ExpectationOptions(16);
  const double e22 = o.ExpectationOptions(22), e29 = o.ExpectationOptions(29);
  const int Er = earliest_retirement_age(job);

  if (partner_dies && reference_dies) {
    bequeath_wealth(job, r, y, true);
    return;
  }
  if (partner_dies) {  // (1) the reference adult survives
    if (p.age(r, n) > 0.5)
      flags(r, n) = 1;
    else if (nint(p.emig_age(r)) != nint(p.age(r, y) + 1.0))
      marital_transition_discrepancy();
    for (StoreArray2* a : {&p.OPpen, &p.PPpen, &p.cp1, &p.cp2})
      if (a->present()) (*a)(r, n) *= e22;
    settle_reference_row(job, r, y, args);
    return;
  }
  // (2) take-over and (3) separation: continuation marks, the reference row
  // first on a separation.
  if (!reference_dies) {
    if (p.age(r, n) > 0.5)
      flags(r, n) = 1;
    else if (nint(p.emig_age(r)) != nint(p.age(r, y) + 1.0))
      marital_transition_discrepancy();
  }
  if (p.age(s, n) > 0.5)
    flags(s, n) = 1;
  else if (nint(p.emig_age(s)) != nint(a_s + 1.0))
    marital_transition_problem();
  // Must precede the read of prec(s, 1) into e, since a conversion resets that start age to 999.
  const double m = conversion_factor(job, r, s, y, A, args.calendar_year);
  // Retirement status of the partner.
  const int b = nint(p.age(s, n));
  const int e = nint(p.prec(s, 1));
  const int g = args.latest_pension_age;
  const bool present = p.age(s, n) > 0.5;
  if (b < Er) {
    p.ret(s, n) = 0.0;
    p.prec(s, 1) = 999.0;
  } else if (g < b && e >= b) {
    // Past the latest pension age without receipt, the start is set to that age: with g = 75, b =
    // 76 and e = 999, prec becomes 75 and the partner is retired.
    p.prec(s, 1) = g;
    p.ret(s, n) = 1.0;
  } else if (present) {
    if (o.EmploymentOptions(12) > 0.5 && a_s >= e) {
      p.ret(s, n) = 1.0;
    } else if (!reference_dies) {
      // A separated partner takes the reference adult's status of year n, so the caller must have
      // set ret(r, n) by now.
      p.ret(s, n) = p.ret(r, n);
    } else if (o.EmploymentOptions(8) > 0.5) {
      if (A < Er) {
        // A survivor of a reference adult below the earliest retirement age
        // is not retired in the year it goes on alone.
        p.ret(s, n) = 0.0;
      } else if (p.emp1(r, y) < 0.5) {
        p.ret(s, n) = 1.0;
        if (a_s < e) p.prec(s, 1) = a_s;
      } else if (nint(o.ModelOptions(5)) < A) {
        p.ret(s, n) = 1.0;
        if (a_s < e) p.prec(s, 1) = g;
      } else {
        // Year y is read because the reference adult dies before year n.
        p.ret(s, n) = p.ret(r, y);
      }
    } else if (a_s < nint(o.ModelOptions(5))) {
      p.ret(s, n) = 0.0;
    } else {
      p.ret(s, n) = 1.0;
      if (a_s < e) p.prec(s, 1) = g;
    }
  }
  // Balances.
  if (reference_dies) {  // (2) everything moves to the survivor
    // Overwrites the partner's value and zeroes the source, so no balance is counted in both rows.
    // Only the pension items OPpen and PPpen also carry the conversion m.
    auto move = [&](StoreArray2& a, double factor) {
      if (!a.present()) return;
      a(s, n) = a(r, n) * factor;
      a(r, n) = 0.0;
    };
    move(p.OPpen, e22 * m);
    move(p.PPpen, e22 * m);
    move(p.cp1, e22);
    move(p.cp2, e22);
    for (StoreArray2* a : {&p.obw, &p.isa, &p.w, &p.dppart, &p.PPcr}) move(*a, 1.0);
    if (p.training.present()) {
      p.training(s, n) = p.training(s, y);
      p.training(r, n) = 0.0;
    }
  } else {  // (3) the partner's shares; the reference row keeps the rest
    // The factor changes what the partner receives, not what the reference row gives up: with kept
    // = 0.6, factor 1.2 and a balance of 100, 40 leaves, 48 arrives and 60 stays.
    auto share = [&](StoreArray2& a, double kept, double factor) {
      if (!a.present()) return;
      const double taken = (1.0 - kept) * a(r, n);
      a(s, n) = taken * factor;
      a(r, n) -= taken;
    };
    share(p.OPpen, e20, m);
    share(p.PPpen, e20, m);
    share(p.cp1, e20, 1.0);
    share(p.cp2, e20, 1.0);
    share(p.obw, e16, 1.0);
    share(p.w, e16, 1.0);
    share(p.isa, e29, 1.0);
    // Copied, not divided: both rows go on with the full value.
    if (p.dppart.present()) p.dppart(s, n) = p.dppart(r, n);
    if (p.PPcr.present()) p.PPcr(s, n) = p.PPcr(r, n);
    if (p.training.present()) p.training(s, n) = p.training(s, y);
    // Comes after the shares so that the caps and total wealth see only what the reference adult
    // keeps.
    settle_reference_row(job, r, y, args);
  }
  // Needs the final prec(s, 1), which settle_partner_row passes to the caps, and the partner's y +
  // 1 balances, which it clamps.
  const PartnerData d = partner_data(job, s, y);
  settle_partner_row(job, s, y, d);
  new_single_human_capital(job, s, y, d, wage_from_profiles);
  move_children(job, r, s, y, reference_dies, A);
}
