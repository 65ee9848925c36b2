/*
 * Applies the regression equations to the units of one simulated age, in passes that build on each
 * other. Units are selected and ranked by wealth, the per-unit pass settles employment, pension
 * take-up and wages, and the resulting labour incomes are ranked for pension participation. Net
 * incomes are ranked last, for the consumption ratios. The passes share units.ranking.sort_vector,
 * which holds a different quantity at each stage, so each ranking must be turned into deciles
 * before the next pass refills it. SimulationFrameOptions elements 61 to 65 switch the single
 * equations.
 */
#include "simulation/reduced_forms/reduced_form_decisions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "events/event_table_reads.h"
#include "events/pension_cohort.h"
#include "numerics/health_pairs.h"
#include "simulation/reduced_forms/reduced_form_equations.h"
#include "simulation/reduced_forms/reduced_form_net_income.h"
#include "simulation/reduced_forms/reduced_form_rankings.h"
#include "simulation/reduced_forms/reduced_form_units.h"
#include "simulation/unit_step/unit_decisions.h"

namespace {

// Labour income must be above this for a row to count as an earner. The per-unit pass and the
// participation pass share the bound, so that the rows ranked and the rows given a rate are the
// same.
constexpr double kEarningThreshold = 0.01;
// A column and type with no more earners than this puts them all in the
// middle decile of labour income.
constexpr int kSmallEarnerGroup = 150;
constexpr double kSmallAnnuity = 0.01;

bool on(double option) { return option > 0.5; }

// The unit's record as the per-unit step builds it, for the decisions at the
// unit's state.
UnitPeriodRecord forward_unit_record(const ReducedFormUnit& u, std::int32_t flag1,
                                     std::int32_t flag2) {
  // The elements are read by position, so their order is fixed. Element 1 can be the constant 1
  // because both callers build the record only in the forward direction.
  UnitPeriodRecord r;
  r(1) = 1;
  r(2) = 0;
  r(3) = u.age;
  r(4) = flag1;
  r(5) = flag2;
  r(6) = u.year;
  r(7) = u.years_since_model_base;
  r(8) = u.years_since_policy_base;
  r(9) = u.years_since_first;
  r(10) = u.state_pension_age;
  r(11) = u.state_pension_rule;
  r(12) = u.earliest_pension_age;
  r(13) = u.threshold_regime2;
  r(14) = u.threshold_regime3;
  r(15) = u.latest_pension_age;
  r(16) = u.wage_penalty_age;
  return r;
}

// Employment codes of the period from the ordered logit, by the wage offers
// the adults hold.
void employment_of_unit(Job& job, const ReducedFormCoefficients& B, ReducedFormUnit& u, int row) {
  PopulationStore& s = job.population;
  const OptionRecord& eo = job.options.EmploymentOptions;
  const int c = u.column;
  // With EmploymentOptions element 3 off, every first adult has an offer, and so does the second
  // adult of a couple. With it on, the stored offers decide, but wage_offer2 is read only for
  // couples and only when element 4 is on. With element 4 off, a couple whose wage_offer is 0 has
  // no first offer but still a second one.
  bool first_offer = true, second_offer = u.type == kCoupleUnit;
  if (eo(3) > 0.1) {
    first_offer = table_at(s.wage_offer, "wage_offer", row, c) >= 0.5;
    second_offer = u.type == kCoupleUnit &&
                   (eo(4) <= 0.1 || table_at(s.wage_offer2, "wage_offer2", row, c) >= 0.5);
  }
  const EmploymentCodes codes =
      reduced_form_employment(B, eo, u.terms, u.wealth_decile, first_offer, second_offer, u.draw);
  s.emp1(row, c) = codes.first;
  s.emp2(row, c) = codes.second;
}

// Take-up of the pension at this age: certain at the latest age, never for
// pots too small to buy an annuity worth having, else by the hazard.
void take_up_of_unit(Job& job, const ReducedFormCoefficients& B, ReducedFormUnit& u, int row,
                     int age_idx) {
  PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  const int A = u.age, c = u.column;
  // prec holds the take-up age, and a value above the current age means the pension is not yet
  // taken. Writing A into it makes this test fail from then on, so take-up happens once. A row
  // with prec 65 is left alone from age 65.
  if (!(A < nint(s.prec(row, 1)) && A >= u.earliest_pension_age)) return;
  // This comes before the pot tests, so at the latest age even a tiny pot is taken up.
  if (A == u.latest_pension_age) {
    s.prec(row, 1) = A;
    return;
  }
  // Each pot is turned into a yearly annuity after the fraction in its PensionOptions element is
  // taken off. A pot of 1000 with fraction 0.25, scale 1 and annuity price 15 adds 50. An array
  // that is not present adds nothing, so with neither present V stays 0 and there is no take-up.
  const double price = job.settings.pension_scale_value;
  const double annuity = reduced_form_annuity_price(job, age_idx, u.year);
  double V = 0.0;
  if (s.PPpen.present())
    V += (1.0 - o.PensionOptions(159)) * table_at(s.PPpen, "PPpen", row, c) * price / annuity;
  if (s.OPpen.present())
    V += (1.0 - o.PensionOptions(160)) * table_at(s.OPpen, "OPpen", row, c) * price / annuity;
  if (V < kSmallAnnuity) return;
  const double E = reduced_form_earnings_index(job, u.year);
  const OptionRecord& pp = o.PolicyParameters;
  // The limit depends on the age band. With thresholds 60 and 65, age 58 is held to element 43,
  // age 62 to element 49, and at 66 no pot counts as small. A pot exactly at the limit is not
  // small.
  const bool small_pot =
      A >= u.threshold_regime2 ? (A < u.threshold_regime3 && V < pp(49) * E) : V < pp(43) * E;
  if (small_pot) return;
  if (reduced_form_take_up(B, u.terms, u.wealth_decile, u.type == kCoupleUnit, u.draw))
    s.prec(row, 1) = A;
}

// Step of the working ages: decisions at the unit's state, employment, take-up,
// wages and labour income.
void per_unit_pass(Job& job, SimulationWork& work, const ReducedFormCoefficients& B,
                   ReducedFormUnits& units, UnitPeriodFactors& factors,
                   const AgeStateBounds& bounds) {
  PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  const OptionRecord& sf = o.SimulationFrameOptions;
  std::int32_t flag1 = 0, flag2 = 0;
  get_policy_switch_flags(job, units.age, flag1, flag2);
  // Rows that this pass does not visit, or that earn too little, must read as zero in the
  // participation pass; values left from the wealth ranking would pass for labour income.
  units.ranking.sort_vector.fill(0.0);
  const int n = static_cast<int>(units.rows.size());
  for (int c = units.first_column; c <= units.last_column; ++c) {
    for (int row = 1; row <= n; ++row) {
      ReducedFormUnit& u = units.rows(row);
      if (u.column != c) continue;
      // The factors record is shared by all units and element 13 belongs to the current row, so it
      // must be set before the interpolation gets the record. For the same reason this loop cannot
      // simply be split over threads.
      factors(13) = resolve_pension_cohort_position(job, row, work.age_index);
      if (job.settings.uses_solved_decisions == 1 && units.direction > 0) {
        const UnitPeriodRecord record = forward_unit_record(u, flag1, flag2);
        interpolate_bu_decisions_from_grids(job, work, row, c, c, record, factors, bounds);
      }
      // The equations run after the interpolation, so what they write to emp1, emp2 and prec
      // stands over whatever was there before.
      if (on(sf(61))) employment_of_unit(job, B, u, row);
      if (on(sf(63))) take_up_of_unit(job, B, u, row, work.age_index);
      if (units.direction > 0) compute_reduced_form_wages(job, work, u, row, bounds);
      // Labour income is read only after the wages, which in the forward direction are computed
      // just above. Backward, no wages are computed and the stored value is used.
      const double L = table_at(s.labinc, "labinc", row, units.data_column(u));
      if (L > kEarningThreshold) {
        units.ranking.sort_vector(row) = L;
        // The count moves together with the sort vector, because the labour deciles are formed
        // from both by column and type.
        ++units.earning_counts(c, u.type);
      }
    }
  }
}

// Above the last working age the per-unit pass does not run, yet a forward
// unit still takes consumption, the value and the other solved decisions at
// its state, once per period, as it does when no reduced form is in use.
void decisions_above_working_age(Job& job, SimulationWork& work, ReducedFormUnits& units,
                                 UnitPeriodFactors& factors, const AgeStateBounds& bounds) {
  // Nothing is ranked or counted here. That is enough because participation is not evaluated above
  // the last working age and the consumption pass fills the sort vector itself.
  if (job.settings.uses_solved_decisions != 1 || units.direction < 0) return;
  std::int32_t flag1 = 0, flag2 = 0;
  get_policy_switch_flags(job, units.age, flag1, flag2);
  const int n = static_cast<int>(units.rows.size());
  for (int c = units.first_column; c <= units.last_column; ++c) {
    for (int row = 1; row <= n; ++row) {
      ReducedFormUnit& u = units.rows(row);
      if (u.column != c) continue;
      factors(13) = resolve_pension_cohort_position(job, row, work.age_index);
      const UnitPeriodRecord record = forward_unit_record(u, flag1, flag2);
      interpolate_bu_decisions_from_grids(job, work, row, c, c, record, factors, bounds);
    }
  }
}

void participation_pass(Job& job, SimulationWork& work, const ReducedFormCoefficients& B,
                        ReducedFormUnits& units) {
  const JobOptions& o = job.options;
  const OptionRecord& sf = o.SimulationFrameOptions;
  // This uses the labour incomes and counts left by the per-unit pass, so it must run before the
  // consumption pass clears them. A group of 150 earners goes to the middle decile whole, one of
  // 151 is ranked.
  assign_reduced_form_deciles(
      units, {&ReducedFormUnit::labour_decile, &units.earning_counts, true, kSmallEarnerGroup});
  const int n = static_cast<int>(units.rows.size());
  for (int c = units.first_column; c <= units.last_column; ++c) {
    for (int row = 1; row <= n; ++row) {
      ReducedFormUnit& u = units.rows(row);
      if (u.column != c) continue;
      double& rate = work.unit_contribution_rate(row);
      if (!(units.ranking.sort_vector(row) > kEarningThreshold)) {
        rate = 0.0;
        continue;
      }
      if (on(sf(64))) {
        const int joins =
            reduced_form_participation(B, u.terms, u.labour_decile, u.type == kCoupleUnit, u.draw);
        // Any result other than 0 or 1 leaves the rate as it stood, as does switching element 64
        // off for an earner.
        if (joins == 1) rate = o.PensionOptions(27);
        if (joins == 0) rate = 0.0;
      }
      if (on(sf(65)))
        fatal_stop({"problem in model parameters, as call to evaluate pension contribution",
                    "rate using reduced form regression, although this not yet parameterised"});
    }
  }
}

// Net incomes of the forward direction, one unit per iteration: each
// evaluation writes only its own unit's row, so any number of threads gives
// the same values.
void forward_net_incomes(Job& job, SimulationWork& work, ReducedFormUnits& units,
                         const AgeStateBounds& bounds) {
  // The rows are listed beforehand so that the parallel loop has one flat index and meets each
  // unit exactly once.
  std::vector<int> rows;
  for (int c = units.first_column; c <= units.last_column; ++c)
    for (int row = 1; row <= static_cast<int>(units.rows.size()); ++row)
      if (units.rows(row).column == c) rows.push_back(row);
  const int threads = max_threads();
  // Each thread works in its own scratch, picked by thread_id. All of them are built before the
  // loop starts, so none is created or shared inside it.
  std::vector<std::unique_ptr<ReducedFormTaxScratch>> scratch(static_cast<std::size_t>(threads));
  for (auto& s : scratch) s = std::make_unique<ReducedFormTaxScratch>(job);
  Vec1<double>& value = units.ranking.sort_vector;
  parallel_for(0, static_cast<std::int64_t>(rows.size()), Schedule::kDynamic,
               [&](int thread_id, std::int64_t k) {
                 const int row = rows[static_cast<std::size_t>(k)];
                 value(row) =
                     reduced_form_net_income(job, work, units.rows(row), row, bounds,
                                             *scratch[static_cast<std::size_t>(thread_id)]);
               });
}

void consumption_pass(Job& job, SimulationWork& work, const ReducedFormCoefficients& B,
                      ReducedFormUnits& units, const AgeStateBounds& bounds) {
  const PopulationStore& s = job.population;
  // The vector may still hold labour incomes, which would otherwise stay in rows without a unit.
  units.ranking.sort_vector.fill(0.0);
  if (units.direction < 0) {
    const int n = static_cast<int>(units.rows.size());
    for (int row = 1; row <= n; ++row) {
      const ReducedFormUnit& u = units.rows(row);
      // Going backward, the income comes from the column after the unit's own. Column 0 marks a
      // row without a unit; unchecked, it would read column 1 and enter the ranking.
      if (u.column != 0) units.ranking.sort_vector(row) = table_at(s.net, "net", row, u.column + 1);
    }
  } else {
    forward_net_incomes(job, work, units, bounds);
  }
  // All units are ranked here, not just earners, so the counts are those of units and the
  // small-group limit is 0.
  assign_reduced_form_deciles(units,
                              {&ReducedFormUnit::net_income_decile, &units.unit_counts, false, 0});
  const int n = static_cast<int>(units.rows.size());
  for (int c = units.first_column; c <= units.last_column; ++c) {
    for (int row = 1; row <= n; ++row) {
      const ReducedFormUnit& u = units.rows(row);
      if (u.column != c) continue;
      work.reduced_form.consumption_ratio(row) = reduced_form_consumption_ratio(
          B, u.terms, u.net_income_decile, u.type == kCoupleUnit, u.draw);
    }
  }
}

// The passes index these arrays by row without checking their size. Longer arrays are accepted,
// shorter ones stop the run before anything is written.
void check_work_arrays(const Job& job, const SimulationWork& work) {
  const std::int64_t n = job.population.unit_count;
  bool sized =
      work.unit_contribution_rate.size() >= n && work.reduced_form.consumption_ratio.size() >= n;
  for (const Vec1<double>& v : work.reduced_form.precomputed_wage_results)
    sized = sized && v.size() >= n;
  if (!sized)
    internal_error("the reduced-form work arrays are not allocated for the " + std::to_string(n) +
                   " rows in use");
}

}  // namespace

void evaluate_reduced_form_decisions(Job& job, SimulationWork& work, std::int32_t p1,
                                     std::int32_t p2, UnitPeriodRecord& record,
                                     UnitPeriodFactors& factors, const AgeStateBounds& bounds) {
  const int direction = record(1);
  if (direction != 1 && direction != -1)
    internal_error("the reduced-form decisions were given the direction " +
                   std::to_string(direction));
  check_work_arrays(job, work);
  const JobOptions& o = job.options;
  const OptionRecord& sf = o.SimulationFrameOptions;
  const ReducedFormCoefficients B = reduced_form_coefficients(job);
  const int W = nint(o.ModelOptions(5));
  // Age index 1 stands for the age in ModelOptions element 6: with 18 there, index 3 is age 20.
  const int A = work.age_index + nint(o.ModelOptions(6)) - 1;
  // Only the employment and take-up equations take the wealth decile, so wealth is ranked only
  // when one of them is on and the age is a working one.
  const bool wealth_equations = on(sf(61)) || on(sf(63));

  ReducedFormUnits units;
  select_reduced_form_units(job, work, p1, p2, direction, wealth_equations && A <= W, units);
  // The wages and labour incomes that the forward step and the participation
  // equation read come from this pass, so it runs whichever switch is on.
  if (A <= W) {
    // The deciles must be set before the per-unit pass, which reads them and clears the sort
    // vector at its start.
    if (wealth_equations)
      assign_reduced_form_deciles(units,
                                  {&ReducedFormUnit::wealth_decile, &units.unit_counts, false, 0});
    per_unit_pass(job, work, B, units, factors, bounds);
  } else {
    decisions_above_working_age(job, work, units, factors, bounds);
  }
  // At the last working age participation is evaluated only going forward. With W at 69, forward
  // units are covered up to 69 and backward ones up to 68.
  if ((on(sf(64)) || on(sf(65))) && (A < W || (A == W && direction > 0)))
    participation_pass(job, work, B, units);
  // This runs at every age, after the employment and wage steps.
  if (on(sf(62))) consumption_pass(job, work, B, units, bounds);
}
