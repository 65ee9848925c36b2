#include "population/population_rows.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/fatal.h"
#include "core/nint.h"

namespace {

// Calls op(array, value written by the clear, indices after the row...) for
// every element that the clear and copy handle: the base-year column R of the
// states and stocks that describe the adult in the base cross-section, a few
// per-row constants, and the first age of the innovation records.
template <typename Op>
void for_each_base_year_element(PopulationStore& s, const InnovationRecordArrays& records, int R,
                                Op&& op) {
  op(s.psnno, 0.0);
  op(s.bcohort, 0.0);
  op(s.data_labour_status, 0.0);
  for (auto* a : {&s.ben_unit, &s.age, &s.region, &s.w, &s.w2, &s.ret, &s.humcap}) op(*a, 0.0, R);
  for (auto* a : {&s.wage_offer, &s.wage_offer2, &s.pubsec, &s.OPpen, &s.OPpenb, &s.PPpen,
                  &s.PPpenb, &s.cp1, &s.cp2, &s.training, &s.student, &s.PPcr, &s.isa, &s.obw,
                  &s.semp, &s.unempins, &s.hlthstate, &s.carer, &s.dppart}) {
    if (a->present()) op(*a, 0.0, R);
  }
  if (s.education.present()) {
    for (int stage = 1; stage <= 5; ++stage) op(s.education, 0.0, stage);
  }
  for (int col = 1; col <= s.prec.extent(2); ++col) op(s.prec, 999.0, col);
  op(*records.adults_by_age, 0.0, 1);
  for (auto* a : {records.children_by_age, records.disabled_children_by_age}) {
    for (int plane = 1; plane <= a->extent(3); ++plane) op(*a, 0.0, 1, plane);
  }
  op(*records.education_age_bound_1, -1.0);
  op(*records.education_age_bound_2, 999.0);
  op(*records.health_state_by_age, 0.0, 1);
  op(*records.carer_status_by_age, 0.0, 1);
}

// The callers pass rows of a fully built cross-section; a row or array that
// does not fit is a broken invariant, caught before anything is written.
void check_base_year_rows(Job& job, const InnovationRecordArrays& records, int row_a, int row_b,
                          std::string_view operation) {
  PopulationStore& s = job.population;
  const bool records_given = records.adults_by_age && records.children_by_age &&
                             records.disabled_children_by_age && records.education_age_bound_1 &&
                             records.education_age_bound_2 && records.health_state_by_age &&
                             records.carer_status_by_age;
  bool fits = s.cons.present() && s.data_labour_status.present() && records_given;
  if (fits) {
    for_each_base_year_element(s, records, s.reference_period, [&](auto& a, double, auto... idx) {
      using Index = typename std::remove_reference_t<decltype(a)>::Index;
      for (int row : {row_a, row_b}) {
        if (!a.in_bounds({static_cast<Index>(row), static_cast<Index>(idx)...})) fits = false;
      }
    });
  }
  if (!fits) {
    internal_error(std::string(operation) + " of population rows " + std::to_string(row_a) +
                   " and " + std::to_string(row_b) + ": a row or array is missing");
  }
}

// Exchanges two rows of an array over every further index: with rows fastest,
// row i's elements sit at i - 1 + NU * k for k = 0, 1, ...
template <typename A>
void swap_array_rows(A& a, int row_i, int row_j, std::int64_t length) {
  const std::int64_t rows = a.extent(1);
  auto* data = a.data();
  for (std::int64_t k = 0; k < length; ++k) {
    std::swap(data[row_i - 1 + rows * k], data[row_j - 1 + rows * k]);
  }
}

}  // namespace

void clear_benefit_unit_characteristics(Job& job, InnovationRecordArrays records, int row) {
  check_base_year_rows(job, records, row, row, "clearing");
  for_each_base_year_element(job.population, records, job.population.reference_period,
                             [&](auto& a, double value, auto... idx) { a(row, idx...) = value; });
}

void copy_benefit_unit_characteristics(Job& job, InnovationRecordArrays records, int source_row,
                                       int target_row) {
  check_base_year_rows(job, records, source_row, target_row, "copying");
  for_each_base_year_element(
      job.population, records, job.population.reference_period,
      [&](auto& a, double, auto... idx) { a(target_row, idx...) = a(source_row, idx...); });
}

void swap_benefit_units(Job& job, int row_i, int row_j) {
  PopulationStore& s = job.population;
  const std::int64_t rows = s.cons.extent(1);
  if (!s.cons.present() || row_i < 1 || row_j < 1 || row_i > rows || row_j > rows) {
    internal_error("exchange of population rows " + std::to_string(row_i) + " and " +
                   std::to_string(row_j) + " outside the store of " + std::to_string(rows) +
                   " rows");
  }
  // The slices of `user_tax` are the tax outputs beyond the standard ones, as
  // the policy parameters count them now; a count of none with the array
  // present means the store and the options disagree.
  std::int64_t user_tax_slices = 0;
  if (s.user_tax.present()) {
    const OptionRecord& policy = job.options.PolicyParameters;
    user_tax_slices = nint(policy(13) - policy(12));
    if (user_tax_slices <= 0)
      fatal_stop({"problem in loading user_tax input - contact TOVEK for support"});
    // Never past the slices the store was built with.
    user_tax_slices = std::min<std::int64_t>(user_tax_slices, s.user_tax.extent(3));
  }
  if (row_i == row_j) return;
  // Every present array moves with the adult over its allocated extents,
  // apart from these: `prec` moves its first column only, `user_tax` the
  // counted slices, and the links, the birth periods and the labour status
  // stay with the row numbers, like the innovations.
  for_each_store_array(s, [&](std::string_view name, auto& a) {
    if (!a.present()) return;
    if (name == "spouse_link" || name == "child_link" || name == "child_birth_periods" ||
        name == "data_labour_status")
      return;
    std::int64_t length = a.row_length();
    if (name == "prec") length = 1;
    if (name == "user_tax") length = s.user_tax.extent(2) * user_tax_slices;
    swap_array_rows(a, row_i, row_j, length);
  });
}
