/*
 * Clamps the money states of one row and year column in place. The limits are resolved first from
 * the age, pension-age rule and number of adults, and the bounding functions then read them
 * together with the job's pension mode and options. Pensions are handled in sequence: cp2 is cut
 * where the mode asks for it, then the occupational pot, then the personal pot, which in several
 * cases gets only the room the earlier ones leave. A partner's row can then be given the reference
 * adult's values.
 */
#include "population/money_state_bounds.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/fatal.h"

namespace {

// An absent variable counts as 0, so it takes no room from a shared pension limit.
double value_or_zero(const StoreArray2& a, int row, int col) {
  return a.present() ? a(row, col) : 0.0;
}
void set_if_present(StoreArray2& a, int row, int col, double value) {
  if (a.present()) a(row, col) = value;
}

// Cap arguments in the order the rules list them: the bound, then the caps.
double capped(double bound, double cap1, double cap2, double value) {
  // The smallest of the four wins: bound 100, caps 80 and 60 and value 70 give 60. Nothing is
  // floored here; callers apply the 0 themselves, since a bound net of cp2 can be negative.
  return std::min({bound, cap1, cap2, value});
}

}  // namespace

MoneyStateLimits money_state_limits(const Job& job, int age_idx, int rule, double adults,
                                    const Vec1<double>& lower, const Vec1<double>& upper) {
  MoneyStateLimits limits;
  // Only the addresses are kept, so both vectors must outlive the returned limits.
  limits.lower = &lower;
  limits.upper = &upper;
  const Vec1<double>& floors = job.options.schedules.column11;
  if (age_idx < 1 || age_idx > floors.size())
    fatal_stop({"age index " + std::to_string(age_idx) +
                    " lies outside the age schedules (column 11 of the job table, lower bound of",
                "resources, has " + std::to_string(floors.size()) +
                    " ages) when bounding the money states of the starting population"});
  limits.resource_floor = floors(age_idx);
  const int mode = job.settings.pension_state_mode;
  const Array2<double>& factors = job.pension_revaluation_factors;
  // Only modes 2 to 4 set cp2 against a pension limit through the factor; in other modes it stays
  // 0 and the table is not consulted.
  if (mode >= 2 && mode <= 4) {
    if (age_idx > factors.extent(1) || rule < 1 || rule > factors.extent(2))
      fatal_stop({"no value factor of the earnings-related state pension for age index " +
                      std::to_string(age_idx) + " and pension-age rule " + std::to_string(rule),
                  "when bounding the money states of the starting population"});
    limits.cp2_factor = factors(age_idx, rule);
  }
  // With the option on, one adult gives 0.5 and two give 1, so the pension bounds are per couple.
  limits.pension_scale = job.options.PensionOptions(17) > 0.5 ? 0.5 * adults : 1.0;
  return limits;
}

void bound_retired_money_states(const Job& job, PopulationStore& s, int row, int col,
                                const MoneyStateLimits& limits, bool floor_pensions) {
  const Vec1<double>& upper = *limits.upper;
  const int m = job.settings.pension_state_mode;
  if (m == 1 && s.cp2.present()) s.cp2(row, col) = std::min(s.cp2(row, col), upper(8));
  // The upper bound is applied last, so it wins if the floor lies above it.
  s.w(row, col) = std::min(std::max(limits.resource_floor, s.w(row, col)), upper(1));
  if (s.isa.present()) s.isa(row, col) = std::min(s.isa(row, col), upper(9));

  const double P = limits.pension_scale * upper(5);
  const double cp2 = value_or_zero(s.cp2, row, col);
  // Minus infinity turns the later max into no floor at all.
  const double floor = floor_pensions ? 0.0 : -std::numeric_limits<double>::infinity();
  // cp2, the occupational pot and the personal pot share P in that order. With P 100, cp2 30,
  // OPpen 50 and PPpen 40, OPpen stays 50 and PPpen is cut to 20. The local `op` is used because
  // OPpen may be absent.
  if (m == 3 || (m == 2 && job.options.ModelOptions(11) > 0.5)) {
    const double op = std::max(floor, std::min(P - cp2, value_or_zero(s.OPpen, row, col)));
    set_if_present(s.OPpen, row, col, op);
    if (s.PPpen.present())
      s.PPpen(row, col) = std::max(floor, std::min(P - cp2 - op, s.PPpen(row, col)));
  } else if (s.OPpen.present()) {
    s.OPpen(row, col) = std::min(P, s.OPpen(row, col));
    if (s.PPpen.present())
      s.PPpen(row, col) = std::max(floor, std::min(P - s.OPpen(row, col), s.PPpen(row, col)));
  } else if (s.PPpen.present()) {
    // With no occupational pot the personal one has the whole limit, less cp2 in modes 2 and 4.
    const double limit = (m == 2 || m == 4) ? P - cp2 : P;
    s.PPpen(row, col) = std::max(floor, std::min(limit, s.PPpen(row, col)));
  }
}

// Before payment the occupational pot is held to slot 5 and the personal pot to slot 6, each
// separately. Once in payment both draw on slot 5.
void bound_working_pensions(const Job& job, PopulationStore& s, int row, int col,
                            const MoneyStateLimits& limits, bool in_payment) {
  const Vec1<double>& upper = *limits.upper;
  const OptionRecord& po = job.options.PensionOptions;
  // U41 caps either pot. U40 caps the occupational pot, and also the personal pot once in payment;
  // U39 caps the personal pot before payment.
  const double U39 = po(39), U40 = po(40), U41 = po(41);
  const int m = job.settings.pension_state_mode;
  const double PO = limits.pension_scale * upper(5);
  const double PP = limits.pension_scale * upper(6);
  const double F = limits.cp2_factor;
  auto cp2 = [&] { return value_or_zero(s.cp2, row, col); };

  if (!in_payment) {
    if ((m == 1 || m == 2) && s.cp2.present())
      s.cp2(row, col) = std::min(upper(8), s.cp2(row, col));
    // In mode 3 cp2 uses up occupational room: with PO 100, cp2 10 and F 2, 80 is left. The
    // personal pot below is not reduced for it.
    if (m == 3) {
      set_if_present(
          s.OPpen, row, col,
          std::max(0.0, capped(PO - cp2() * F, U41, U40, value_or_zero(s.OPpen, row, col))));
    } else {
      if (s.OPpen.present())
        s.OPpen(row, col) = std::max(0.0, capped(PO, U41, U40, s.OPpen(row, col)));
      if (m == 4) {
        // The personal pot shares the state pension's room and takes no
        // further cap.
        set_if_present(
            s.PPpen, row, col,
            std::max(0.0, capped(PP - cp2() * F, U41, U39, value_or_zero(s.PPpen, row, col))));
        return;
      }
    }
    if (s.PPpen.present())
      s.PPpen(row, col) = std::max(0.0, capped(PP, U41, U39, s.PPpen(row, col)));
    return;
  }

  // In payment both pots share the limit PO.
  if (m == 1 && s.cp2.present()) s.cp2(row, col) = std::min(upper(8), s.cp2(row, col));
  // The personal pot gets what cp2 and the already capped occupational pot leave: with PO 100, cp2
  // times F 20 and `op` 50, at most 30.
  if (m == 3 || (m == 2 && job.options.ModelOptions(11) > 0.5)) {
    const double op =
        std::max(0.0, capped(PO - cp2() * F, U41, U40, value_or_zero(s.OPpen, row, col)));
    set_if_present(s.OPpen, row, col, op);
    if (s.PPpen.present())
      s.PPpen(row, col) = std::max(0.0, capped(PO - op - cp2() * F, U41, U40, s.PPpen(row, col)));
  } else if (s.OPpen.present()) {
    s.OPpen(row, col) = std::max(0.0, capped(PO, U41, U40, s.OPpen(row, col)));
    if (s.PPpen.present())
      s.PPpen(row, col) =
          std::max(0.0, capped(PO - s.OPpen(row, col), U41, U40, s.PPpen(row, col)));
  } else if (s.PPpen.present()) {
    const double limit = (m == 2 || m == 4) ? PO - cp2() * F : PO;
    s.PPpen(row, col) = std::max(0.0, capped(limit, U41, U40, s.PPpen(row, col)));
  }
}

void bound_working_money_states(const Job& job, PopulationStore& s, int row, int col,
                                const MoneyStateLimits& limits, bool in_payment) {
  const Vec1<double>& lower = *limits.lower;
  const Vec1<double>& upper = *limits.upper;
  // The floor here is the grid's lower bound, not the age schedule's resource floor used for
  // retired rows.
  s.w(row, col) = std::min(std::max(lower(1), s.w(row, col)), upper(1));
  if (s.isa.present()) s.isa(row, col) = std::min(upper(9), s.isa(row, col));
  if (s.obw.present()) s.obw(row, col) = std::min(std::max(s.obw(row, col), 0.0), upper(7));
  if (s.unempins.present()) s.unempins(row, col) = std::min(s.unempins(row, col), upper(10));
  bound_working_pensions(job, s, row, col, limits, in_payment);
}

void repeat_unit_money_states(PopulationStore& s, int reference_row, int partner_row, int col) {
  // Values are copied as they stand, so the reference row has to be bounded beforehand for the
  // partner's row to be within bounds too.
  StoreArray2* const states[] = {&s.w,   &s.w2,  &s.isa,    &s.obw,  &s.unempins,
                                 &s.cp1, &s.cp2, &s.dppart, &s.PPcr, &s.OPpen,
                                 &s.OPpenb, &s.PPpen, &s.PPpenb};
  for (StoreArray2* a : states)
    if (a->present()) (*a)(partner_row, col) = (*a)(reference_row, col);
}
