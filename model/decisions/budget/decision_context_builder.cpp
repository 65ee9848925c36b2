#include "decisions/budget/decision_context_builder.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/budget/tax_input_builder.h"
#include "numerics/age_year_pension_ages.h"
#include "parameters/wage_rules.h"

namespace {

using SD = StateDimension;

DecisionStatePositions positions_of(const StateVectorLayout& layout, bool next) {
  auto at = [&](SD d) {
    const ContinuousDimension& c = layout[d];
    return next ? c.dim_next : c.dim_now;
  };
  DecisionStatePositions p;
  p.wealth = at(SD::kWealth);
  p.wage = at(SD::kWage);
  p.second_wage = at(SD::kFirstWageEffect);
  p.effect = at(SD::kSecondWageEffect);
  p.op = at(SD::kOccupationalPension);
  p.pp = at(SD::kPersonalPension);
  p.business = at(SD::kSelfEmploymentValue);
  p.cp1 = at(SD::kCp1Pension);
  p.cp2 = at(SD::kCp2PensionRights);
  p.isa = at(SD::kIsa);
  p.ui = at(SD::kEmploymentOptionValue);
  return p;
}

double upper_or_none(const StateVectorLayout& layout, SD d) {
  const ContinuousDimension& c = layout[d];
  return c.dim_next > 0 ? c.next_upper_bound : 1e10;
}

void fill_period(const Job& job, const AgeExpectations& ax, DecisionPeriod& p) {
  p.period = ax.period.period;
  std::int32_t age = 0, year = 0, since_base = 0, spa = 0, rule = 0, epa = 0, r2 = 0, r3 = 0,
               lpa = 0;
  AgeYearOptionalOutputs out;
  out.years_since_model_base = &since_base;
  out.state_pension_age = &spa;
  out.state_pension_age_rule = &rule;
  out.earliest_pension_age = &epa;
  out.retirement_threshold_regime2 = &r2;
  out.retirement_threshold_regime3 = &r3;
  out.latest_pension_age = &lpa;
  const JobOptions& o = job.options;
  const double cohorts = o.SimulationFrameOptions(12);
  const double position =
      cohorts > 1.5 ? std::max(1, ax.channels.cohort.cell_value) : 1.0;
  derive_age_year_and_pension_ages(job, ax.period.period, position, age, year, out);
  p.age = ax.period.age;
  p.year = ax.period.year;
  p.years_since_base = p.year - nint(o.ModelOptions(12));
  p.pension_age[1] = spa;
  p.pension_age[2] = epa;
  p.pension_age[3] = r2;
  p.pension_age[4] = r3;
  p.pension_age[5] = lpa;
  p.pension_rule = std::max(1, static_cast<int>(rule));
}

void fill_cell(const Job& job, const AgeExpectations& ax, std::vector<int>& child_ages,
               DecisionCellState& c) {
  const OutcomeChannels& ch = ax.channels;
  const GridCellState& g = ax.cell;
  c.adults = g.cell_adults;
  c.children = g.cell_children;
  c.cohort = ch.cohort.active_now == 1 ? ch.cohort.cell_value : 0;
  c.education_type = std::max(1, ch.education.cell_value);
  c.public_sector = ch.public_sector.cell_value;
  c.self_employed = ch.self_employment.cell_value;
  c.pension_in_payment = ch.pension_take_up.cell_value;
  c.health1 = g.cell_health_pair[0];
  c.health2 = g.cell_health_pair[1];
  c.carer = ch.carer.cell_value;
  c.child_age_value = g.cell_youngest_child_age;
  // The study stage now and the stage that ends at the next age (none: 0).
  c.education_stage = ch.student.cell_value;
  c.next_leaving_stage = std::max(0, ch.student_transition_code);
  c.pension_status = ch.dlastate.cell_value;
  // The rate class 1..R of the contribution-rate state (0 without it) and
  // whether the unit contributes now.
  c.contribution_class = ch.contribution_rate.cell_value;
  c.contributing = ch.pension_participation.cell_value;
  c.f4 = g.wage_penalty_now;
  c.f6 = g.education_wage_factor_now;
  c.f8 = g.health_wage_factor;
  const JobOptions& o = job.options;
  const bool graduate =
      c.education_type >= nint(o.EducationOptions(1)) && o.EducationOptions(2) >= 0.5;
  // Wages end at the last working age; past it the year's level is not read.
  c.f9 = ax.period.age <= nint(o.ModelOptions(5)) ? wage_year_factor(job, graduate, ax.period.year)
                                                  : 1.0;
  // The earnings band of the banded pension state is tested on next period's
  // wage, as the simulation draws the category: the next age's penalty and
  // education factor, and next year's wage level. The next health enters
  // through the out-turn's earnings factor, so not here; an age whose next
  // age has no wage takes no level.
  c.band_f1 = g.wage_penalty_next;
  c.band_f2 = g.education_wage_factor_next;
  c.band_f3 = ax.period.age < nint(o.ModelOptions(5))
                  ? wage_year_factor(job, graduate, ax.period.year + 1)
                  : 1.0;
  c.training_modelled = o.ModelOptions(64) > 0.5 ? 1 : 0;
  const ExpectationTables& t = ax.tables;
  child_ages.assign(static_cast<std::size_t>(t.child_group_age.size()), 999);
  for (std::int64_t k = 1; k <= t.child_group_age.size(); ++k)
    child_ages[static_cast<std::size_t>(k - 1)] = t.child_group_age(k);
  c.child_values_a = std::span<const double>(t.child_group_children.data(),
                                             static_cast<std::size_t>(t.child_group_children.size()));
  c.child_values_b = std::span<const double>(
      t.child_group_disability.data(), static_cast<std::size_t>(t.child_group_disability.size()));
  c.child_ages = child_ages;
}

const Array2<double>* table_or_null(const Array2<double>& table) {
  return table.empty() ? nullptr : &table;
}

// The price of a pot unit: the annuity factor at the earliest pension age in
// the first year, which the job load derives. Only a job with private pension
// pots needs one; without pots (whose earliest pension age may lie outside
// the annuity table) the price divides contributions that are all 0, and 1
// keeps them 0.
double pot_unit_price(const Job& job) {
  const double p = job.settings.pension_scale_value;
  const bool valid = p > 0.0 && std::isfinite(p);
  const OptionRecord& MO = job.options.ModelOptions;
  if (MO(11) <= 0.1 && MO(26) <= 0.1) return valid ? p : 1.0;
  if (!valid)
    fatal_stop({format("the price of a pension pot unit (the annuity factor at the earliest "
                       "pension age %d in the first year) is %g,",
                       job.settings.earliest_pension_age, p),
                "a positive price was expected by the decision evaluation"});
  return p;
}

}  // namespace

void make_decision_context(const AgeExpectations& ax, const AgeAxes& axes,
                           std::vector<int>& child_ages, DecisionContext& ctx) {
  const Job& job = ctx.job;
  const JobOptions& o = job.options;
  fill_period(job, ax, ctx.period);
  fill_cell(job, ax, child_ages, ctx.cell);

  const StateVectorLayout& layout = ax.layout;
  DecisionLayout& L = ctx.layout;
  L.now = positions_of(layout, false);
  L.next = positions_of(layout, true);
  L.now.training = ax.channels.training.dim_now;
  L.next.training = ax.channels.training.dim_next;
  L.now.education_stage = ax.channels.student.dim_now;
  L.next.education_stage = ax.channels.student.dim_next;
  // The earnings-banded probability planes exist where the contribution rate
  // moves into the next age.
  L.banded_pension_state = ax.channels.contribution_rate.active_next;
  L.next_count = static_cast<int>(axes.next.size());
  L.next_discrete = ax.channels.next_discrete_dimension_count;
  L.upper_wealth = upper_or_none(layout, SD::kWealth);
  L.upper_op = upper_or_none(layout, SD::kOccupationalPension);
  L.upper_pp = upper_or_none(layout, SD::kPersonalPension);
  L.upper_cp2 = upper_or_none(layout, SD::kCp2PensionRights);
  L.upper_isa = upper_or_none(layout, SD::kIsa);
  L.upper_business = upper_or_none(layout, SD::kSelfEmploymentValue);
  L.upper_ui = upper_or_none(layout, SD::kEmploymentOptionValue);
  auto axis = [&](int position) { return axes.next[static_cast<std::size_t>(position - 1)]; };
  if (L.next.wage > 0) L.wage_lower = axis(L.next.wage).lower, L.wage_upper = axis(L.next.wage).upper;
  if (L.next.second_wage > 0)
    L.second_wage_lower = axis(L.next.second_wage).lower,
    L.second_wage_upper = axis(L.next.second_wage).upper;

  const QuadratureRule& q = ax.quadrature;
  const int n = q.quadrature_point_count;
  if (n < 1 || n > kMaxEvaluationNodes)
    fatal_stop({format("the decision evaluation holds 1 to %d quadrature nodes; ExpectationOptions "
                       "element 4 asks for %d",
                       kMaxEvaluationNodes, n)});
  ctx.quadrature.node_count = n;
  ctx.quadrature.wage_node_count = q.earnings_shock_point_count;
  for (int i = 1; i <= n; ++i) {
    ctx.quadrature.nodes[i] = q.shock_nodes(i);
    ctx.quadrature.weights[i] = q.shock_weights(i);
  }

  DecisionOutturns& t = ctx.outturns;
  t.count = ax.outturns.kept_outcome_count;
  t.next_state = &ax.tables.outcome_next_state;
  t.probability = &ax.tables.outcome_probability;
  t.earnings_factor = &ax.tables.outcome_wage_factor;
  t.contribution_flag = &ax.tables.outcome_value_a;
  t.relationship_position = ax.channels.family.dim_next;
  t.self_employment_position = ax.channels.self_employment.dim_next;
  t.public_sector_position = ax.channels.public_sector.dim_next;
  // The cell's two out-turn tests and the out-turn columns they read, as the
  // expectations set them for the cell.
  t.employment_test = ax.tables.employment_test;
  t.employment_position = ax.tables.employment_test_column;
  t.pension_test = ax.tables.pension_in_payment_test;
  t.pension_position = ax.tables.pension_in_payment_test_column;
  t.training_position = ax.channels.training.dim_next;
  t.education_outcome_position = ax.channels.education.dim_next;

  DecisionRunSettings& run = ctx.run;
  const DerivedParameters& d = job.derived;
  run.max_points = std::max(1, ax.outturns.evaluation_point_count);
  const OptionRecord& E = o.EmploymentOptions;
  run.ui_regime = E(25) > 0.5 && E(26) > 0.5 ? 2 : E(25) > 0.5 && E(27) > 0.5 ? 1 : 0;
  run.cp2_mode = job.settings.pension_state_mode;
  run.pooled = job.settings.pp_dimension_suppressed;
  run.employment_option_count = employment_option_count(E);
  // Pots are held in units of this price: it converts a pot into money on
  // take-up and contributions into pot units.
  run.pot_conversion_factor = pot_unit_price(job);
  run.base_price_level = run.pot_conversion_factor;
  run.annuity_price = table_or_null(d.DecisionDemographicProfiles(2));
  run.expected_adults = table_or_null(d.DecisionDemographicProfiles(17));
  run.cp2_conversion_rate = table_or_null(job.pension_revaluation_factors);
  run.wage_age_profile = table_or_null(d.DecisionWageFactors(1));
  run.partner_wage_differential = table_or_null(d.DecisionWageFactors(2));
  for (int k = 1; k <= 14; ++k) run.wage_factors[k] = table_or_null(d.DecisionWageFactors(k));
  for (int k = 1; k <= 28; ++k) run.wage_profiles[k] = table_or_null(d.DecisionWageProfiles(k));
  for (int k = 1; k <= 8; ++k) run.leaver_tables[k] = table_or_null(d.YearWageFactors(k));
  run.first_series_year = d.first_series_year;
  run.last_series_year = d.last_series_year;
  ctx.year_index = decision_year_index(job, ctx.period.year);
}

DecisionValueCell make_decision_value_cell(const AgeExpectations& ax, const DecisionContext& ctx,
                                           int switch_flag) {
  const DerivedParameters& d = ctx.job.derived;
  DecisionValueCell v;
  v.adults = ctx.cell.adults;
  v.cohort = ctx.cell.cohort;
  v.scaled_equivalence = ax.cell.cell_scaled_equivalence;
  v.switch_flag = switch_flag;
  // 2 when the next age's state vector ends with the child groups, which
  // then follow the adult count; 1 when the adult count is the last column.
  v.next_layout_code =
      ax.layout.position_next[static_cast<std::size_t>(SD::kChildren)] > 0 ? 2 : 1;
  v.death_probability = table_or_null(d.DecisionDemographicProfiles(1));
  v.pension_weight = table_or_null(d.DecisionDemographicProfiles(2));
  return v;
}
