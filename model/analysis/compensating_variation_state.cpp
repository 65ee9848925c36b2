/*
 * Reads one row and year column of the population store and writes, in the order of the grid's
 * dimensions, the state at which that unit is valued. The entry point binds job and unit to a
 * reader, empties the caller's vector through a writer, and lets the age choose one of two layouts
 * that append entries one by one. An entry carries no label, only its position, so a condition
 * that disagrees with the grid shifts every later entry. The pension caps also depend on position,
 * because they look up the axis that the next entry will take.
 */
#include "analysis/compensating_variation_state.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "numerics/health_pairs.h"
#include "numerics/normal_distribution.h"

namespace {

// The check runs when an entry is read, not up front, so an array may be unallocated as long as
// the options in force never ask for it.
template <typename Array>
const Array& held(const Array& array, const char* name) {
  if (!array.present())
    internal_error(format("the compensating variations need the store variable %s, which is "
                          "not allocated",
                          name));
  return array;
}

// The unit's values and the loaded job's settings that both layouts read.
class UnitValues {
 public:
  UnitValues(const Job& job, const CompensatingVariationUnit& u)
      : job_(job), o_(job.options), s_(job.population), js_(job.settings), u_(u) {
    // Read from column 1 whatever the unit's year column, so the same age applies to the row in
    // every year.
    prec_age_ = nint(s_.prec(u.row, 1));
  }

  // Scales by the price factor only; callers divide weekly stocks by 52 themselves. A stored 1040
  // with a factor of 1.1 gives 1144, or 22 a week.
  double money(const StoreArray2& a, const char* name) const {
    return u_.price_factor * held(a, name)(u_.row, u_.column);
  }
  double value(const StoreArray2& a, const char* name) const {
    return held(a, name)(u_.row, u_.column);
  }
  double group(const StoreArray3& a, const char* name, int k) const {
    return held(a, name)(u_.row, u_.column, k);
  }
  // The earnings-related state pension as it enters pension wealth at the
  // unit's period under its pensionable-age rule.
  double cp2_wealth() const {
    const Array2<double>& f = job_.pension_revaluation_factors;
    // The default rule 0 is refused here, so a unit without a rule works only while no pension
    // entry needs this factor.
    if (u_.period > f.extent(1) || u_.pension_age_rule < 1 || u_.pension_age_rule > f.extent(2))
      internal_error(format("the state pension value factors hold %lld periods and %lld rules, "
                            "but period %d and rule %d are asked for",
                            static_cast<long long>(f.extent(1)),
                            static_cast<long long>(f.extent(2)), u_.period, u_.pension_age_rule));
    return money(s_.cp2, "cp2") * f(u_.period, u_.pension_age_rule);
  }
  // The upper bound of the dimension that entry `entry` takes, in money:
  // undone from ln(x + shift) for a logarithmic axis, per adult when the
  // pension caps are (PensionOptions 17).
  double cap(int entry, int log_switch, int shift) const {
    // A state longer than the grid's dimensions is refused by the evaluator.
    if (entry > job_.state_grid.dimension_count()) return HUGE_VAL;
    // The logarithm is undone before the scaling by adults. With a shift of 10 and an axis bound
    // of ln(510) the cap is 500; with PensionOptions(17) on, one adult gets 250 and two get 500.
    double cap = job_.state_grid.grid_axes(u_.period, 3, entry);
    if (o_.GridOptions(log_switch) > 0.1) cap = std::exp(cap) - o_.GridOptions(shift);
    if (o_.PensionOptions(17) > 0.5) cap *= s_.na(u_.row, u_.column) * 0.5;
    return cap;
  }
  // Wealth below the period's bound is lifted to it: -5200 a year is -100 a week, and a bound of
  // -45 makes the entry -45.
  double resources() const {
    return std::max(o_.schedules.column11(u_.period), money(s_.w, "w") / 52.0);
  }
  // With a stored age of 67 the result is 0 at 66 and 1 at 68; at 67 itself it is 1 only in the
  // store's reference period.
  double pension_taken() const {
    const int a = u_.age;
    return prec_age_ < a || (u_.column == s_.reference_period && prec_age_ == a) ? 1.0 : 0.0;
  }
  double education_level() const {
    const auto& education = held(s_.education, "education");
    const auto& ends = held(s_.educndage, "educndage");
    double level = education(u_.row, 1);
    // The last stage whose end age lies strictly below the unit's age wins. With ends 18, 21, 999,
    // 999, age 21 still reads education column 2 and age 22 reads column 3.
    for (int stage = 1; stage <= 4; ++stage)
      if (nint(ends(u_.row, stage)) < u_.age) level = education(u_.row, stage + 1);
    return level;
  }
  // The row of the unit's other adult: the partner link of the year, or,
  // where the store does not hold it (a population read back from files),
  // the other present member of the same benefit unit.
  int partner_row() const {
    const int rows = static_cast<int>(s_.age.extent(1));
    const auto& unit = held(s_.ben_unit, "ben_unit");
    const long long own = nint64(unit(u_.row, u_.column));
    if (s_.spouse_link.present()) {
      // A link that is zero, out of range or to the unit's own row falls through to the search
      // below.
      const int linked = s_.spouse_link(u_.row, u_.column);
      if (linked >= 1 && linked <= rows && linked != u_.row) return linked;
    }
    for (int r = 1; r <= rows; ++r)
      if (r != u_.row && s_.age(r, u_.column) > 0.1 && nint64(unit(r, u_.column)) == own) return r;
    internal_error(format("the benefit unit of row %d has two adults in year column %d, but no "
                          "partner row",
                          u_.row, u_.column));
  }
  // The health of the unit's adults as the grid's health dimension counts
  // it, the permitted pair (lower code, higher code) of the two: a single
  // adult, or a partner whose health is not a state at its age, counts as
  // code 1. The adult of the lower code plays the solution's first adult.
  struct Adults {
    int partner_health = 1;
    int order = 1;  // 2: the partner plays the first adult
    double cell = 0.0;
  };
  // Without a health cell at this age the defaults stand, so the wage offers keep their stored
  // order and no partner is looked up.
  Adults adults() const {
    Adults h;
    if (!has_health_cell(job_, u_.age)) return h;
    const int own = nint(held(s_.hlthstate, "hlthstate")(u_.row, u_.column));
    if (s_.na(u_.row, u_.column) > 1.5) {
      const int partner = partner_row();
      if (nint(s_.age(partner, u_.column)) > nint(o_.HealthOptions(7)) ||
          o_.HealthOptions(3) > 0.5)
        h.partner_health = nint(s_.hlthstate(partner, u_.column));
    }
    // Own code 1 with partner code 2 gives the pair (1, 2) and order 2; equal codes, or a higher
    // own code, leave order at 1.
    int lower = h.partner_health, higher = own;
    if (own < h.partner_health) {
      lower = own;
      higher = h.partner_health;
      h.order = 2;
    }
    std::int32_t cell = 0;
    find_nearest_active_cell(job_, job_.health_pair_table, u_.age, lower, higher, cell);
    h.cell = cell;
    return h;
  }

  const Job& job_;
  const JobOptions& o_;
  const PopulationStore& s_;
  const JobSettings& js_;
  const CompensatingVariationUnit& u_;
  int prec_age_ = 0;
};

class StateWriter {
 public:
  // Clearing here lets one vector serve many units without entries left over from the one before.
  explicit StateWriter(std::vector<double>& state) : state_(state) { state_.clear(); }
  void operator()(double value) { state_.push_back(value); }
  // Counts from 1 like the grid's dimensions, and must be asked before the entry is appended:
  // after four entries it gives 5.
  int next_entry() const { return static_cast<int>(state_.size()) + 1; }
  int count() const { return static_cast<int>(state_.size()); }

 private:
  std::vector<double>& state_;
};

void working_age_state(const UnitValues& v, StateWriter& add) {
  const JobOptions& o = v.o_;
  const JobSettings& js = v.js_;
  const PopulationStore& s = v.s_;
  const CompensatingVariationUnit& u = v.u_;
  const int a = u.age, low = js.earliest_pension_age, high = js.latest_pension_age;
  const int kind = js.pension_state_mode, merged = js.pp_dimension_suppressed;
  const int NK = js.child_group_count;
  const auto& W = o.WageEquationParameters;
  const double F = u.price_factor;

  if (W(1) >= 0.5 && W(4) > 0.5)
    fatal_stop({"need to adapt code to allow for temporary and persistent innovations in "
                "earnings process for decile analysis"});
  add(v.resources());
  add(v.money(s.humcap, "humcap"));
  // The effect enters as its cumulative probability, not its level. If the larger variance is 0.04
  // the spread is 0.2, so ind_eff 0 becomes 0.5 and 0.2 about 0.84.
  if (W(1) >= 0.5 && W(2) > 0.5)
    add(compute_normal_cdf(v.value(s.ind_eff, "ind_eff"), 0.0, std::sqrt(std::max(W(18), W(17)))));
  if (o.ModelOptions(11) > 0.1 || (a > low && o.PensionOptions(156) > 0.5)) {
    double P = 0.0;
    if (o.ModelOptions(11) > 0.5) P += v.money(s.OPpen, "OPpen");
    // PPpen counts here once prec_age_ is below the age; until then, with both pensions and
    // separate dimensions, it belongs to the next block. At a stored age of 60 it moves into this
    // sum at 61.
    if (o.ModelOptions(26) > 0.5 && (merged == 1 || o.ModelOptions(11) < 0.5 || v.prec_age_ < a))
      P += v.money(s.PPpen, "PPpen");
    // Mode 3 always adds cp2 here. Modes 2 and 4 add it only once prec_age_ has passed; before
    // that mode 4 puts it with PPpen and mode 2 in an entry of its own.
    if (kind == 3 || ((kind == 2 || kind == 4) && v.prec_age_ < a)) P += v.cp2_wealth();
    add(std::min(v.cap(add.next_entry(), 14, 16), P));
  }
  if (o.ModelOptions(26) > 0.1 && merged == 0 &&
      (a <= low || (o.ModelOptions(11) > 0.1 && a <= high))) {
    // Once prec_age_ has passed, the entry is still written, as 0, because the grid keeps the
    // dimension.
    double P = 0.0;
    if (v.prec_age_ >= a) {
      P = v.money(s.PPpen, "PPpen");
      if (kind == 4) P += v.cp2_wealth();
    }
    add(std::min(v.cap(add.next_entry(), 11, 13), P));
  }
  if (o.SelfEmploymentOptions(1) * o.SelfEmploymentOptions(3) > 0.5)
    add(F * std::max(0.0, v.value(s.obw, "obw")) / 52.0);
  if (o.PensionOptions(21) > 0.5) add(v.value(s.cp1, "cp1"));
  // Mode 2 likewise writes 0 after prec_age_, since the amount has moved into the pension sum
  // above; mode 1 keeps it here at every age.
  if (kind == 1 || (kind == 2 && a <= high))
    add(kind == 1 || v.prec_age_ >= a ? v.money(s.cp2, "cp2") : 0.0);
  if (o.ModelOptions(47) > 0.5) add(v.money(s.isa, "isa") / 52.0);
  if (js.employment_option_mode == 1)
    add(F * std::max(0.0, v.value(s.unempins, "unempins")) / 52.0);
  if (o.ModelOptions(64) > 0.1) add(v.value(s.training, "training"));
  if (o.SimulationFrameOptions(12) > 1.5) add(s.bcohort(u.row));
  const UnitValues::Adults adults = v.adults();
  if (o.EmploymentOptions(3) > 0.1) {
    // In the order of the solution's adults; a partner who plays the first
    // adult without an offer of its own holds the offer state 1 when its
    // health rules out an offer.
    const double offer = v.value(s.wage_offer, "wage_offer");
    if (o.EmploymentOptions(4) > 0.5) {
      const double second = v.value(s.wage_offer2, "wage_offer2");
      add(adults.order == 1 ? offer : second);
      add(adults.order == 1 ? second : offer);
    } else {
      // With HealthOptions(12) at 1, order 2 and partner code 2 this writes 1, whatever offer is
      // stored; otherwise the stored offer is used.
      add(adults.order == 2 && nint(o.HealthOptions(12)) < adults.partner_health ? 1.0 : offer);
    }
  }
  if (o.HealthOptions(6) > 0.5 && NK > 0)
    for (int k = 1; k <= NK; ++k) add(v.group(s.nkd_all, "nkd_all", k));
  if (o.HealthOptions(5) > 0.5) add(v.value(s.carer, "carer"));
  if (o.HealthOptions(4) > 0.5 && a >= js.last_age_before_schedule1)
    add(v.value(s.dlastate, "dlastate"));
  if (has_health_cell(v.job_, a)) add(adults.cell);
  if (o.EmploymentOptions(7) > 0.5) add(v.value(s.pubsec, "pubsec"));
  if (o.SelfEmploymentOptions(1) > 0.5) add(v.value(s.semp, "semp"));
  if (o.EmploymentOptions(8) > 0.5 && a > js.wage_penalty_age) add(v.value(s.ret, "ret"));
  if (o.EducationOptions(6) > 0.5 && nint(o.EducationOptions(105)) > a)
    add(v.value(s.student, "student"));
  // With ModelOptions(5) at 70 and a factor of 1 this is 71, so both entries below last through
  // age 70; with a factor of 0 the latest pension age decides alone.
  const int g = nint((o.ModelOptions(5) + 1.0) * o.PolicyParameters(59));
  if (o.PensionOptions(20) > 0.5 && std::max(g, high) > a) add(v.value(s.dppart, "dppart"));
  if (o.PensionOptions(14) > 0.5 && std::max(g, high) > a) add(v.value(s.PPcr, "PPcr"));
  if (o.PolicyParameters(44) > 0.5 && o.EmploymentOptions(12) < 0.5 && low < a && a <= high)
    add(v.pension_taken());
  if (o.ModelOptions(62) > 0.5) add(v.education_level());
  if (o.ModelOptions(18) > 0.1) {
    add(v.value(s.na, "na"));
    // Child counts need the entry for adults too, and add one entry per group, so they come last.
    if (o.ModelOptions(19) > 0.1 && NK > 0)
      for (int k = 1; k <= NK; ++k) add(v.group(s.nk_all, "nk_all", k));
  }
}

// Holds a single pension sum and no earnings, offer or child entries.
void older_state(const UnitValues& v, StateWriter& add) {
  const JobOptions& o = v.o_;
  const JobSettings& js = v.js_;
  const PopulationStore& s = v.s_;
  const CompensatingVariationUnit& u = v.u_;
  const int a = u.age, high = js.latest_pension_age;
  const int kind = js.pension_state_mode;
  const double F = u.price_factor;

  add(v.resources());
  if (o.PensionOptions(156) > 0.5) {
    double Q = 0.0;
    // Presence of the array decides here, not an option: an unallocated pension adds nothing
    // instead of stopping the run.
    if (s.OPpen.present()) Q += F * s.OPpen(u.row, u.column);
    if (s.PPpen.present()) Q += F * s.PPpen(u.row, u.column);
    // Takes cp2 without the revaluation factor that the working-age sum applies.
    if (kind > 1) Q += v.money(s.cp2, "cp2");
    add(std::min(v.cap(add.next_entry(), 14, 16), Q));
  }
  if (o.PensionOptions(21) > 0.5) add(v.value(s.cp1, "cp1"));
  if (kind == 1) add(v.money(s.cp2, "cp2"));
  if (o.ModelOptions(47) > 0.5) add(v.money(s.isa, "isa") / 52.0);
  if (o.SimulationFrameOptions(12) > 1.5) add(s.bcohort(u.row));
  if (o.HealthOptions(5) > 0.5) add(v.value(s.carer, "carer"));
  if (o.HealthOptions(4) > 0.5) add(v.value(s.dlastate, "dlastate"));
  if (has_health_cell(v.job_, a)) add(v.adults().cell);
  // With ModelOptions(5) at 70 the first case holds at age 71 alone; the second holds at every
  // older age up to the latest pension age.
  if ((o.EmploymentOptions(12) > 0.5 && nint(o.ModelOptions(5) + 1.0) == a) ||
      (o.PolicyParameters(44) > 0.5 && a <= high))
    add(v.pension_taken());
  if (o.ModelOptions(18) > 0.1) add(v.value(s.na, "na"));
}

}  // namespace

bool has_health_cell(const Job& job, int age) {
  const JobOptions& o = job.options;
  // The age test is strict: a setting of 50 starts the cell at 51. Both layouts and the pairing of
  // adults rely on this one test, which keeps them in step.
  return o.ModelOptions(45) > 0.5 && (nint(o.HealthOptions(7)) < age || o.HealthOptions(3) > 0.5);
}

int build_compensating_variation_state(const Job& job, const CompensatingVariationUnit& unit,
                                       std::vector<double>& state) {
  const UnitValues values(job, unit);
  StateWriter add(state);
  // The boundary age itself still takes the working-age layout.
  if (unit.age <= nint(job.options.ModelOptions(5))) working_age_state(values, add);
  else older_state(values, add);
  return add.count();
}
