/*
 * Supplies the expectations with their inputs: settings copied from the job, checked reads of
 * derived tables, and the ages and year of a period. Each table reader tests for a missing table
 * first and for an index outside the extents second, and stops with the table's name in either
 * case, so a value is returned only for an element that exists. The readers of rank 1 to 3 spell
 * this out, while ranks 4 and 5 share one template.
 */
#include "decisions/expectation_inputs.h"

#include <array>
#include <string>
#include <tuple>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "numerics/age_year_pension_ages.h"

// Several fields change name on the way, such as wage_discontinuity_age from wage_penalty_age and
// earliest_state_pension_age from earliest_schedule1_age, so a search for one name misses the
// other side.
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
  s.health_state_count = nint(job.options.HealthOptions(1));
  // The settings borrow the job's table rather than copy it, so they must not be used after the
  // job is gone. An empty table leaves the pointer at its default.
  if (!job.health_pair_table.empty()) s.health_pair_table = &job.health_pair_table;
  return s;
}

namespace {

[[noreturn]] void missing_table(const char* name) {
  fatal_stop(
      {format("the expectations need the derived table %s, which this job has not built", name)});
}

// Takes the index and extents as ready text so that one reporter serves tables of every rank; as
// it does not return, callers can read the element straight after their check.
[[noreturn]] void outside_table(const char* name, const std::string& index,
                                const std::string& extents) {
  fatal_stop(
      {format("the expectations read element (%s) of the derived table %s, which has "
              "extents (%s)",
              index.c_str(), name, extents.c_str())});
}

}  // namespace

double derived_table_value(const Array2<double>* table, const char* name, std::int64_t row,
                           std::int64_t column) {
  // Must come before the bounds test, which already dereferences the pointer.
  if (table == nullptr) missing_table(name);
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

double derived_table_value(const Vec1<double>* table, const char* name, std::int64_t i) {
  if (table == nullptr) missing_table(name);
  if (!table->in_bounds({i}))
    outside_table(name, format("%lld", static_cast<long long>(i)),
                  format("%lld", static_cast<long long>(table->extent(1))));
  return (*table)(i);
}

namespace {

// Joins the numbers with a comma and a space, so {2, 3} reads "2, 3", the same form as the
// messages of the lower ranks.
template <std::size_t Rank>
std::string index_text(const std::array<std::int64_t, Rank>& index) {
  std::string text;
  for (std::size_t d = 0; d < Rank; ++d)
    text += (d ? ", " : "") + std::to_string(index[d]);
  return text;
}

template <std::size_t Rank>
double checked_value(const ArrayN<double, Rank>* table, const char* name,
                     const std::array<std::int64_t, Rank>& index) {
  if (table == nullptr) missing_table(name);
  if (!table->in_bounds(index)) outside_table(name, index_text(index), index_text(table->extents()));
  // The index arrives as an array but offset takes separate arguments, so std::apply unpacks it.
  // The position is used directly in the storage, which makes the bounds test above essential.
  return table->storage()[std::apply([&](auto... i) { return table->offset(i...); }, index)];
}

}  // namespace

double derived_table_value(const Array4<double>* table, const char* name, std::int64_t i,
                           std::int64_t j, std::int64_t k, std::int64_t l) {
  // Giving the rank explicitly lets the braced indices convert to an array of that length.
  return checked_value<4>(table, name, {i, j, k, l});
}

double derived_table_value(const Array5<double>* table, const char* name, std::int64_t i,
                           std::int64_t j, std::int64_t k, std::int64_t l, std::int64_t m) {
  return checked_value<5>(table, name, {i, j, k, l, m});
}

PeriodState derive_period_state(const Job& job, int period, double cohort_position) {
  PeriodState state;
  state.period = period;
  std::int32_t age = 0, year = 0, state_pension_age = 0, earliest_pension_age = 0;
  AgeYearOptionalOutputs outputs;
  outputs.state_pension_age = &state_pension_age;
  outputs.earliest_pension_age = &earliest_pension_age;
  // Writes age and year by reference and the two pension ages through the pointers set above, so
  // the copies into the state must follow this call.
  derive_age_year_and_pension_ages(job, period, cohort_position, age, year, outputs);
  state.age = age;
  state.year = year;
  state.cohort_state_pension_age = state_pension_age;
  state.cohort_earliest_pension_age = earliest_pension_age;
  return state;
}
