/*
 * Gathers from a job what the expectations read: plain settings, pointers to the derived tables,
 * and the period state of one age and cohort position. The table pointers lead into the job's own
 * arrays, so the job must outlive both records. An empty table becomes a null pointer here, and
 * the derived_table_value overloads turn that null into a stop naming the table. Readers thus need
 * no test of their own before asking for an element.
 */
#include "decisions/expectations/expectation_inputs.h"

#include <algorithm>
#include <array>
#include <string>
#include <tuple>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "numerics/age_year_pension_ages.h"

// Most fields are plain copies, but several change name on the way: wage_penalty_age becomes
// wage_discontinuity_age, and earliest_schedule1_age becomes earliest_state_pension_age. Only the
// health state count comes from the options and only the first series year from the derived
// parameters.
ExpectationSettings expectation_settings_from_job(const Job& job) {
  const JobSettings& js = job.settings;
  ExpectationSettings s;
  s.child_group_count = js.child_group_count;
  s.earliest_pension_take_up_age = js.earliest_pension_age;
  s.latest_pension_take_up_age = js.latest_pension_age;
  s.wage_discontinuity_age = js.wage_penalty_age;
  s.earliest_state_pension_age = js.earliest_schedule1_age;
  s.pension_rights_mode = js.pension_state_mode;
  s.pension_pots_merged = js.pp_dimension_suppressed;
  s.employment_option_mode = js.employment_option_mode;
  // The option is rounded to the nearest integer rather than truncated, so a stored 2.9999999
  // still counts as 3 states.
  s.health_state_count = nint(job.options.HealthOptions(1));
  // A job value of 0 or below becomes 1, the field's own default, so an out-turn keeps at least
  // one evaluation point in both age ranges.
  s.nodes_per_outcome_working = std::max(1, js.nodes_per_outcome_working);
  s.nodes_per_outcome_later = std::max(1, js.nodes_per_outcome_later);
  s.first_series_year = job.derived.first_series_year;
  // The year columns of the wage-profile and health-transition tables are
  // the first and last year columns of the workbook tables they come from:
  // non-graduate table 2, health tables 2 (transitions) and 3 (wages).
  s.non_graduate_profile_first_year = js.ng2_first_column;
  s.non_graduate_profile_last_year = js.ng2_last_column;
  s.health_transition_first_year = js.hl2_first_column;
  s.health_transition_last_year = js.hl2_last_column;
  s.health_profile_first_year = js.hl3_first_column;
  s.health_profile_last_year = js.hl3_last_column;
  // An empty table leaves the pointer at its null default, so a reader can take null to mean that
  // no pair table was given.
  if (!job.health_pair_table.empty()) s.health_pair_table = &job.health_pair_table;
  return s;
}

namespace {

// Writes the slot in both cases, so null is the one sign of an absent table. Were an empty table's
// address kept, derived_table_value would report an index outside zero extents instead of a table
// the job has not built.
template <typename Table>
void point_at(const Table*& slot, const Table& table) {
  slot = table.empty() ? nullptr : &table;
}

}  // namespace

// After the allocation test each table is judged by itself, so a job that built only some of them
// gives a mix of set and null pointers. The failure then comes when a rule reads a null table, not
// here.
ExpectationDerivedTables expectation_derived_tables_from_job(const Job& job) {
  ExpectationDerivedTables t;
  const DerivedParameters& d = job.derived;
  // Leaves before the demographic profiles are indexed, so demog(1) to demog(19) are touched only
  // when the job flags its arrays as allocated. All pointers are null in that case.
  if (!d.job_arrays_allocated) return t;
  const auto& demog = d.DecisionDemographicProfiles;
  // Tables 17-19: expected adults, children of a single woman, of a couple.
  point_at(t.expected_adults, demog(17));
  point_at(t.expected_children_single, demog(18));
  point_at(t.expected_children_couple, demog(19));
  // Tables 3, 5, ..., 15 are the marriage rates and 4, 6, ..., 16 the
  // separation rates, each in the order: all, subgroup 1 (graduates),
  // subgroup 0 (non-graduates), without children, with children, health below
  // the threshold state (healthy), at or above it (unhealthy).
  point_at(t.single_to_couple_rate_all, demog(3));
  point_at(t.single_to_couple_rate_graduate, demog(5));
  point_at(t.single_to_couple_rate_nongraduate, demog(7));
  point_at(t.single_to_couple_rate_without_children, demog(9));
  point_at(t.single_to_couple_rate_with_children, demog(11));
  point_at(t.single_to_couple_rate_healthy, demog(13));
  point_at(t.single_to_couple_rate_unhealthy, demog(15));
  // Each separation table is numbered one above its marriage table: 5 and 6 for graduates, 15 and
  // 16 for the unhealthy. These slots all have the same type, so the compiler does not catch a
  // swapped number.
  point_at(t.couple_to_single_rate_all, demog(4));
  point_at(t.couple_to_single_rate_graduate, demog(6));
  point_at(t.couple_to_single_rate_nongraduate, demog(8));
  point_at(t.couple_to_single_rate_without_children, demog(10));
  point_at(t.couple_to_single_rate_with_children, demog(12));
  point_at(t.couple_to_single_rate_healthy, demog(14));
  point_at(t.couple_to_single_rate_unhealthy, demog(16));
  // A couple ends regardless of its group when the partner dies.
  point_at(t.couple_end_rate, demog(1));

  point_at(t.non_graduate_wage_profile, d.NonGraduateWageProfile);
  // The wage levels of graduates and of the others by calendar year.
  point_at(t.education_series_graduates, d.MacroYearSeries(9));
  point_at(t.education_series_nongraduates, d.MacroYearSeries(8));
  point_at(t.health_wage_profile, d.HealthWageProfile);
  // Tables 3, 4: the birth-cohort views for the solution (single, couple).
  point_at(t.fertility_single, d.FertilityProbabilities(3));
  point_at(t.fertility_couple, d.FertilityProbabilities(4));
  // First and Second do not mean adults here: the Second table holds the transitions between
  // states, the First the unconditional state probabilities. They differ in rank (five and four),
  // so exchanging them would not compile.
  point_at(t.health_transition_table, d.HealthTransitionSecondTable);
  point_at(t.health_state_table, d.HealthTransitionFirstTable);
  point_at(t.self_employment_age_sex_parameters, d.SelfEmploymentAgeSexParameters);

  // Age-only rates: pair A is the general rate, pair B the graduates'; each
  // "Second" table is adult 2's copy.
  const LabourMarketRates& u = d.LabourMarketRateProfiles;
  point_at(t.unemployment_rate_profile, u.FinancialAgeUnemploymentRatesA);
  point_at(t.unemployment_rate_profile_2, u.SecondFinancialAgeUnemploymentRatesA);
  point_at(t.unemployment_rate_graduate, u.FinancialAgeUnemploymentRatesB);
  point_at(t.unemployment_rate_graduate_2, u.SecondFinancialAgeUnemploymentRatesB);
  point_at(t.unemployment_rate_nongraduate, u.NonGraduateAgeUnemploymentRates);
  point_at(t.unemployment_rate_nongraduate_2, u.SecondNonGraduateAgeUnemploymentRates);
  point_at(t.unemployment_rate_by_health, u.HealthStateAgeUnemploymentRates);
  point_at(t.unemployment_rate_by_health_2, u.SecondHealthStateAgeUnemploymentRates);
  return t;
}

namespace {

// Declared noreturn because the callers dereference the pointer straight after their null test;
// fatal_stop must not come back.
[[noreturn]] void missing_table(const char* name) {
  fatal_stop(
      {format("the expectations need the derived table %s, which this job has not built", name)});
}

// Takes the index and the extents as finished text, so that one function serves tables of every
// rank.
[[noreturn]] void outside_table(const char* name, const std::string& index,
                                const std::string& extents) {
  fatal_stop(
      {format("the expectations read element (%s) of the derived table %s, which has "
              "extents (%s)",
              index.c_str(), name, extents.c_str())});
}

}  // namespace

// The order matters: the null test comes first because the bounds test already reads the table,
// and the element is fetched only after both have passed.
double derived_table_value(const Array2<double>* table, const char* name, std::int64_t row,
                           std::int64_t column) {
  if (table == nullptr) missing_table(name);
  // For a 61 x 3 table, a read of row 62, column 1 stops with element (62, 1) and extents (61, 3).
  // The casts to long long match %lld on platforms where std::int64_t is a different type, such as
  // long.
  if (!table->in_bounds({row, column}))
    outside_table(name,
                  format("%lld, %lld", static_cast<long long>(row), static_cast<long long>(column)),
                  format("%lld, %lld", static_cast<long long>(table->extent(1)),
                         static_cast<long long>(table->extent(2))));
  return (*table)(row, column);
}

double derived_table_value(const Array3<double>* table, const char* name, std::int64_t i,
                           std::int64_t j, std::int64_t k) {
  if (table == nullptr) missing_table(name);
  if (!table->in_bounds({i, j, k}))
    outside_table(
        name,
        format("%lld, %lld, %lld", static_cast<long long>(i), static_cast<long long>(j),
               static_cast<long long>(k)),
        format("%lld, %lld, %lld", static_cast<long long>(table->extent(1)),
               static_cast<long long>(table->extent(2)), static_cast<long long>(table->extent(3))));
  return (*table)(i, j, k);
}

// The vector form follows the same two tests; index and extent are then single numbers in the
// message.
double derived_table_value(const Vec1<double>* table, const char* name, std::int64_t i) {
  if (table == nullptr) missing_table(name);
  if (!table->in_bounds({i}))
    outside_table(name, format("%lld", static_cast<long long>(i)),
                  format("%lld", static_cast<long long>(table->extent(1))));
  return (*table)(i);
}

namespace {

// Joins the numbers with a comma and a space, with no separator before the first: {4, 2, 1, 3}
// gives "4, 2, 1, 3". It formats both the requested index and the table's extents.
template <std::size_t Rank>
std::string index_text(const std::array<std::int64_t, Rank>& index) {
  std::string text;
  for (std::size_t d = 0; d < Rank; ++d)
    text += (d ? ", " : "") + std::to_string(index[d]);
  return text;
}

// Shared by the rank 4 and rank 5 overloads, with the same tests and messages as the smaller
// ranks.
template <std::size_t Rank>
double checked_value(const ArrayN<double, Rank>* table, const char* name,
                     const std::array<std::int64_t, Rank>& index) {
  if (table == nullptr) missing_table(name);
  if (!table->in_bounds(index)) outside_table(name, index_text(index), index_text(table->extents()));
  // std::apply spreads the index array into the separate arguments that offset takes. The bounds
  // test has to precede this, since an index past one extent could still give a position inside
  // the storage and so return another element.
  return table->storage()[std::apply([&](auto... i) { return table->offset(i...); }, index)];
}

}  // namespace

double derived_table_value(const Array4<double>* table, const char* name, std::int64_t i,
                           std::int64_t j, std::int64_t k, std::int64_t l) {
  return checked_value<4>(table, name, {i, j, k, l});
}

double derived_table_value(const Array5<double>* table, const char* name, std::int64_t i,
                           std::int64_t j, std::int64_t k, std::int64_t l, std::int64_t m) {
  return checked_value<5>(table, name, {i, j, k, l, m});
}

// The derivation answers by two routes: age and year through reference arguments, the two pension
// ages through pointers in the outputs record. All four are collected in locals and then copied
// into the state.
PeriodState derive_period_state(const Job& job, int period, double cohort_position) {
  PeriodState state;
  state.period = period;
  // Zero start values keep the state defined even for an output that the derivation leaves
  // unwritten.
  std::int32_t age = 0, year = 0, state_pension_age = 0, earliest_pension_age = 0;
  AgeYearOptionalOutputs outputs;
  // The addresses must be in place before the call, which is how the derivation is told where to
  // put the pension ages.
  outputs.state_pension_age = &state_pension_age;
  outputs.earliest_pension_age = &earliest_pension_age;
  derive_age_year_and_pension_ages(job, period, cohort_position, age, year, outputs);
  state.age = age;
  state.year = year;
  state.cohort_state_pension_age = state_pension_age;
  state.cohort_earliest_pension_age = earliest_pension_age;
  return state;
}
