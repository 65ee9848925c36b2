/*
 * Turns the stored state of one unit in one period into the vector of coordinates at which the
 * decision rules of its age are read. The entry function checks that the rules and the state grid
 * agree on the number of dimensions, scales the pension bounds, gathers the inputs in a UnitFrame
 * and picks the working-age or the retirement layout. Both layouts write through Appender, which
 * asks the grid for each position, so the order of the add calls does not fix where a value lands.
 * The point must be cleared and its count set before a layout runs.
 */
#include "simulation/unit_step/unit_state_point.h"

#include <algorithm>
#include <cmath>

#include "core/nint.h"
#include "numerics/normal_distribution.h"
#include "simulation/unit_step/unit_store_cells.h"

namespace {

using C = GridCandidate;

// Writes each component at the dimension the state grid gives its state at
// the age. Where the layout and the grid agree this is the layout's own
// order; a state the layout names but the grid does not hold at the age is
// left out, and a dimension the layout leaves empty keeps 0, so that no
// component is ever read from another state's axis.
struct Appender {
  const StateGrid& grid;
  int age_index;
  UnitStatePoint& point;
  // Groups count from 1 and take consecutive dimensions: a state whose first dimension is 5 puts
  // group 3 at dimension 7, which is x[6]. Adding the same candidate and group twice keeps the
  // later value.
  void operator()(C candidate, double value, int group = 1) {
    const int first = grid.candidate_dimension(static_cast<int>(candidate), age_index);
    if (first == 0) return;
    const int d = first + group - 1;
    // The builder has already held count to kMaxUnitStateComponents, so this test also keeps the
    // index below that limit.
    if (d > point.count)
      internal_error(
          format("state dimension %d of age index %d lies beyond the %d dimensions of "
                 "the decision rules",
                 d, age_index, point.count));
    point.x[static_cast<std::size_t>(d - 1)] = value;
  }
};

// What both layouts read of the unit and the run-wide settings.
struct UnitFrame {
  // The frame holds references, so it must not outlive the arguments of the builder that makes it.
  const Job& job;
  const JobOptions& o;
  const PopulationStore& s;
  const SimulationWork& work;
  std::int32_t row, p, c, age;
  const UnitPeriodRecord& record;
  // Compared with age throughout to tell whether the pension is already drawn: a value below age
  // means it is, a value at or above age means not yet, apart from the base-year case in the
  // retirement layout.
  int prec_age;
  double B5, B6;  // pension bounds of the age, per adult when PensionOptions 17 is on

  // The earnings-related state pension valued at the unit's age under its
  // pensionable-age rule.
  double cp2_value() const {
    const Array2<double>& f = job.pension_revaluation_factors;
    const int rule = record(11);
    // Age index and rule both count from 1 and are checked before the lookup, so a bad rule in the
    // record stops the run with both extents reported.
    if (work.age_index < 1 || work.age_index > f.extent(1) || rule < 1 || rule > f.extent(2))
      internal_error(
          format("the state pension value factors hold %lld ages and %lld rules, but "
                 "age index %d and rule %d are asked for",
                 static_cast<long long>(f.extent(1)), static_cast<long long>(f.extent(2)),
                 work.age_index, rule));
    // The stored amount times the factor for age and rule: 100 with a factor of 12.5 is worth
    // 1250.
    return required(s.cp2, "cp2")(row, c) * f(work.age_index, rule);
  }
  int groups() const { return job.settings.child_group_count; }
};

// The personal pot has an axis of its own.
bool own_personal_pot_axis(const UnitFrame& u) {
  // Any nonzero setting removes the separate axis. Otherwise it lasts to the earliest pension age,
  // or to the latest one when ModelOptions 11 is on: with ages 55 and 75, a unit aged 60 has the
  // axis only under that option.
  const int merged = u.job.settings.pp_dimension_suppressed;
  return u.o.ModelOptions(26) > 0.1 && merged == 0 &&
         (u.age <= u.job.settings.earliest_pension_age ||
          (u.o.ModelOptions(11) > 0.1 && u.age <= u.job.settings.latest_pension_age));
}

void wage_offer_components(const UnitFrame& u, const UnitHealthCell& health, Appender& add) {
  const auto& offer = required(u.s.wage_offer, "wage_offer");
  const bool both = u.o.EmploymentOptions(4) > 0.5;
  if (health.adult_order == 1) {
    add(C::kWageOffer, offer(u.row, u.p));
    if (both) add(C::kSpouseWageOffer, required(u.s.wage_offer2, "wage_offer2")(u.row, u.p));
  } else if (both) {
    // For any adult order but 1 the two offers swap places, so the first offer axis follows the
    // adult who plays first.
    add(C::kWageOffer, required(u.s.wage_offer2, "wage_offer2")(u.row, u.p));
    add(C::kSpouseWageOffer, offer(u.row, u.p));
  } else {
    // The partner plays the first adult: a partner whose health rules out a
    // wage offer holds the offer state 1.
    add(C::kWageOffer,
        nint(u.o.HealthOptions(12)) < health.partner_health ? 1.0 : offer(u.row, u.p));
  }
}

void working_age_components(const UnitFrame& u, const UnitHealthCell& health,
                            const UnitPeriodFactors& factors, const AgeStateBounds& bounds,
                            Appender& add) {
  const JobOptions& o = u.o;
  const JobSettings& js = u.job.settings;
  const PopulationStore& s = u.s;
  const std::int32_t row = u.row, p = u.p, c = u.c, age = u.age;
  const int epa = js.earliest_pension_age, lpa = js.latest_pension_age;
  const int cp2_mode = js.pension_state_mode;
  const int merged = js.pp_dimension_suppressed;
  const auto& W = o.WageEquationParameters;

  add(C::kWealth, s.w(row, c));
  add(C::kWage, s.humcap(row, c));
  if (W(1) >= 0.5 && W(4) > 0.5) {
    // The wage draw as a probability, held on the axis of dimension 3.
    const Array3<double>& axes = u.job.state_grid.grid_axes;
    const int j = u.work.age_index;
    // The standard normal distribution function turns the shock into a probability: a shock of 0
    // gives 0.5.
    const double x = compute_normal_cdf(u.job.innovations.second_wage_shocks(row, j), 0.0, 1.0);
    // Held between the second and third entries of the axis at this age: with 0.05 and 0.95 there,
    // a shock of 2.5 gives 0.994 and is held at 0.95.
    add(C::kFirstWageEffect, std::min(std::max(x, axes(j, 2, 3)), axes(j, 3, 3)));
  }
  if (W(1) >= 0.5 && W(2) > 0.5) {
    // The larger of the two parameters is used as a variance: 0.04 and 0.09 give a sigma of 0.3.
    const double sigma = std::sqrt(std::max(W(17), W(18)));
    add(C::kSecondWageEffect,
        compute_normal_cdf(required(s.ind_eff, "ind_eff")(row, p), 0.0, sigma));
  }
  if (o.ModelOptions(11) > 0.1 || (age > epa && o.PensionOptions(156) > 0.5)) {
    double pensions = 0.0;
    if (o.ModelOptions(11) > 0.5) pensions += required(s.OPpen, "OPpen")(row, c);
    // The personal pot joins this sum when it is merged, when ModelOptions 11 is off, or once the
    // pension is drawn.
    if (o.ModelOptions(26) > 0.5 && (merged == 1 || o.ModelOptions(11) < 0.5 || u.prec_age < age))
      pensions += required(s.PPpen, "PPpen")(row, c);
    // Mode 3 counts the state pension here at any age, modes 2 and 4 only once the pension is
    // drawn.
    if (cp2_mode == 3 || ((cp2_mode == 2 || cp2_mode == 4) && u.prec_age < age))
      pensions += u.cp2_value();
    add(C::kOccupationalPension, std::min(u.B5, pensions));
  }
  if (own_personal_pot_axis(u)) {
    double pot = 0.0;
    // Once drawn, the pot axis reads 0, because the pension sum above is where drawn pots are
    // counted; filling both would count the same money twice. In mode 4 the state pension follows
    // the same path.
    if (u.prec_age >= age) {
      pot = required(s.PPpen, "PPpen")(row, c);
      if (cp2_mode == 4) pot += u.cp2_value();
    }
    add(C::kPersonalPension, std::min(u.B6, pot));
  }
  // With switches of 0 or 1 the product passes 0.5 only when both are on. A negative stored value
  // enters as 0.
  if (o.SelfEmploymentOptions(1) * o.SelfEmploymentOptions(3) > 0.5)
    add(C::kSelfEmploymentValue, std::max(0.0, required(s.obw, "obw")(row, c)));
  if (o.PensionOptions(21) > 0.5) add(C::kCp1Pension, required(s.cp1, "cp1")(row, c));
  // In mode 2 the rights drop to 0 once the pension is drawn, since their value then goes into the
  // pension sum. Mode 1 keeps them here at every age.
  if (cp2_mode == 1 || (cp2_mode == 2 && age <= lpa))
    add(C::kCp2PensionRights,
        cp2_mode == 1 || u.prec_age >= age ? required(s.cp2, "cp2")(row, c) : 0.0);
  if (o.ModelOptions(47) > 0.5) add(C::kIsa, required(s.isa, "isa")(row, c));
  if (js.employment_option_mode == 1)
    add(C::kEmploymentOptionValue, required(s.unempins, "unempins")(row, c));
  if (o.ModelOptions(64) > 0.1) {
    // Training time past this age's axis but inside the next age's is held
    // at the top of this age's axis.
    double t = required(s.training, "training")(row, p);
    const double B11 = bounds(kUpperNow + 11), N11 = bounds(kUpperNext + 11);
    // With tops of 10 now and 15 at the next age, 12 becomes 10, while 15 or more passes
    // unchanged. The small margin leaves a value practically equal to the next top alone.
    if (B11 < t && t + 1e-7 < N11) t = B11;
    add(C::kTrainingTime, t);
  }
  if (o.SimulationFrameOptions(12) > 1.5) add(C::kBirthCohort, factors(13));
  if (o.EmploymentOptions(3) > 0.1) wage_offer_components(u, health, add);
  if (o.HealthOptions(6) > 0.5)
    for (int k = 1; k <= u.groups(); ++k)
      add(C::kChildDisability, required(s.nkd_all, "nkd_all")(row, p, k), k);
  if (o.HealthOptions(5) > 0.5) add(C::kCarer, required(s.carer, "carer")(row, p));
  if (o.HealthOptions(4) > 0.5 && age >= js.last_age_before_schedule1)
    add(C::kDlastate, required(s.dlastate, "dlastate")(row, p));
  if (health.modelled) add(C::kHealth, health.cell);
  if (o.EmploymentOptions(7) > 0.5) add(C::kPublicSector, required(s.pubsec, "pubsec")(row, p));
  if (o.SelfEmploymentOptions(1) > 0.5) add(C::kSelfEmployment, required(s.semp, "semp")(row, p));
  if (o.EmploymentOptions(8) > 0.5 && age > js.wage_penalty_age)
    add(C::kWageDiscontinuity, s.ret(row, c));
  if (o.EducationOptions(6) > 0.5 && age < nint(o.EducationOptions(105)))
    add(C::kStudent, required(s.student, "student")(row, p));
  // With ModelOptions 5 at 64, a policy factor of 1 and a latest pension age of 75, the limit is
  // 75. The tests below are strict, so 74 is the last age with these states.
  const int contribution_age_limit =
      std::max(lpa, nint((o.ModelOptions(5) + 1.0) * o.PolicyParameters(59)));
  if (o.PensionOptions(20) > 0.5 && age < contribution_age_limit)
    add(C::kPensionParticipation, required(s.dppart, "dppart")(row, c));
  if (o.PensionOptions(14) > 0.5 && age < contribution_age_limit)
    add(C::kContributionRate, required(s.PPcr, "PPcr")(row, c));
  if (o.PolicyParameters(44) > 0.5 && o.EmploymentOptions(12) < 0.5 && epa < age && age <= lpa)
    add(C::kPensionTakeUp, u.prec_age < age ? 1.0 : 0.0);
  if (o.ModelOptions(62) > 0.5) {
    // The education level in force: that of the last stage completed.
    const auto& education = required(s.education, "education");
    const auto& ends = required(s.educndage, "educndage");
    // Column 1 is the starting level and column stage + 1 the level after that stage. With end
    // ages 16, 18, 21 and 23, a unit aged 20 gets column 3. A stage ending at the current age does
    // not count yet.
    double level = education(row, 1);
    for (int stage = 1; stage <= 4; ++stage)
      if (nint(ends(row, stage)) < age) level = education(row, stage + 1);
    add(C::kEducation, level);
  }
  if (o.ModelOptions(18) > 0.1) add(C::kAdults, s.na(row, p));
  if (o.ModelOptions(18) > 0.1 && o.ModelOptions(19) > 0.1)
    for (int k = 1; k <= u.groups(); ++k)
      add(C::kChildren, required(s.nk_all, "nk_all")(row, p, k), k);
}

void retirement_components(const UnitFrame& u, const UnitHealthCell& health,
                           const UnitPeriodFactors& factors, Appender& add) {
  const JobOptions& o = u.o;
  const JobSettings& js = u.job.settings;
  const PopulationStore& s = u.s;
  const std::int32_t row = u.row, p = u.p, c = u.c, age = u.age;
  const int cp2_mode = js.pension_state_mode;

  add(C::kWealth, s.w(row, c));
  // Unlike the working-age sum, this one adds whichever pension stores are present without asking
  // whether the pension is drawn, and takes cp2 as stored, without the revaluation factor.
  if (o.PensionOptions(156) > 0.5) {
    double pensions = 0.0;
    if (s.OPpen.present()) pensions += s.OPpen(row, c);
    if (s.PPpen.present()) pensions += s.PPpen(row, c);
    if (cp2_mode > 1 && s.cp2.present()) pensions += s.cp2(row, c);
    add(C::kOccupationalPension, std::min(u.B5, pensions));
  }
  if (own_personal_pot_axis(u))
    add(C::kPersonalPension,
        std::min(u.B6, u.prec_age >= age ? required(s.PPpen, "PPpen")(row, c) : 0.0));
  if (o.PensionOptions(21) > 0.5) add(C::kCp1Pension, required(s.cp1, "cp1")(row, c));
  if (cp2_mode == 1) add(C::kCp2PensionRights, required(s.cp2, "cp2")(row, c));
  if (o.ModelOptions(47) > 0.5) add(C::kIsa, required(s.isa, "isa")(row, c));
  if (o.SimulationFrameOptions(12) > 1.5) add(C::kBirthCohort, factors(13));
  if (o.HealthOptions(5) > 0.5) add(C::kCarer, required(s.carer, "carer")(row, p));
  if (o.HealthOptions(4) > 0.5) add(C::kDlastate, required(s.dlastate, "dlastate")(row, p));
  if (o.ModelOptions(45) > 0.5) add(C::kHealth, health.cell);
  if ((o.EmploymentOptions(12) > 0.5 && age == nint(o.ModelOptions(5) + 1.0)) ||
      (o.PolicyParameters(44) > 0.5 && age <= js.latest_pension_age)) {
    // Taken up: before this age, or at this age in the base year.
    // At the first age past the working ages the state is the one retirement
    // and take-up share; later it is the take-up state of its own.
    const bool taken = u.prec_age < age || (p == s.reference_period && u.prec_age == age);
    // With ModelOptions 5 at 64 and EmploymentOptions 12 on, age 65 writes to the shared
    // retirement state; from 66 the separate take-up state is used, and only while
    // PolicyParameters 44 is on and the latest pension age is not passed.
    const bool tied = o.EmploymentOptions(12) > 0.5 && age == nint(o.ModelOptions(5) + 1.0);
    add(tied ? C::kWageDiscontinuity : C::kPensionTakeUp, taken ? 1.0 : 0.0);
  }
  if (o.ModelOptions(18) > 0.1) add(C::kAdults, s.na(row, p));
}

}  // namespace

void build_unit_state_point(const Job& job, const SimulationWork& work, std::int32_t row,
                            std::int32_t p, std::int32_t c, const UnitPeriodRecord& record,
                            const UnitPeriodFactors& factors, const AgeStateBounds& bounds,
                            const UnitHealthCell& health, UnitStatePoint& point) {
  const JobOptions& o = job.options;
  const PopulationStore& s = job.population;
  const std::int32_t age = record(3);
  double B5 = bounds(kUpperNow + 5), B6 = bounds(kUpperNow + 6);
  // Half the bound per adult: a bound of 40000 becomes 20000 for one adult and stays 40000 for
  // two.
  if (o.PensionOptions(17) > 0.5) {
    B5 *= s.na(row, p) * 0.5;
    B6 *= s.na(row, p) * 0.5;
  }
  // The values are matched to the UnitFrame members by position, so a member moved or added there
  // must be moved or added here too.
  const UnitFrame u{job, o, s, work, row, p, c, age, record, nint(s.prec(row, record(2) + 1)),
                    B5,  B6};

  const int age_index = work.age_index;
  const int dimensions = work.decisions.active_dimension_count;
  // The range test on the age index comes first, so the grid is not asked about an age it does not
  // hold.
  if (age_index < 1 || age_index > job.state_grid.age_count() ||
      dimensions != job.state_grid.active_dimension_count(age_index) ||
      dimensions > kMaxUnitStateComponents)
    internal_error(
        format("the decision rules of age %d hold %d dimensions, which the state grid "
               "does not give age index %d",
               age, dimensions, age_index));
  // Clearing removes anything left from an earlier use of the point, so dimensions that no
  // component fills read 0.
  point.x.fill(0.0);
  point.count = dimensions;
  Appender add{job.state_grid, age_index, point};
  // The last working age itself still takes the working-age layout; retirement starts one year
  // later.
  if (age <= nint(o.ModelOptions(5)))
    working_age_components(u, health, factors, bounds, add);
  else
    retirement_components(u, health, factors, add);
}
