/*
 * Settles what becomes of a benefit unit between year columns y and y + 1 by comparing its rounded
 * adult counts in the two: 1 to 2 merges, 2 to 1 splits, and otherwise the unit carries on or a
 * single's death leads to a bequest. close_marital_year sorts the units with
 * marital_transition_crosses_units, closing some on the worker threads and queueing the rest. Both
 * routes end in simulate_marital_status_transitions. The threads share the population and the
 * arrays in MaritalContext, so the sorting has to agree with what a closing writes.
 */
#include "events/marital_transitions.h"

#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "events/bequests.h"
#include "events/cross_unit_pass.h"
#include "events/marriage_merge.h"
#include "events/marriage_transfer.h"
#include "events/partner_rows.h"
#include "numerics/age_year_pension_ages.h"

namespace {

[[noreturn]] void spouse_not_pre_allocated() {
  fatal_stop({"spouse not pre-allocated 7 - please contact TOVEK for support"});
}

[[noreturn]] void adult_count_out_of_range(std::int32_t row, std::int32_t year, double count) {
  fatal_stop({"benefit unit of row " + std::to_string(row) + " has " + std::to_string(count) +
                  " adults in year column " + std::to_string(year) +
                  ": 1 or 2 adults are expected when its year is closed",
              kContactSupport});
}

// A store without link arrays is treated like a link of 0, and both stop the run. The row returned
// is therefore within 1 and the number of rows, and callers index with it unchecked.
std::int32_t partner_in(const PopulationStore& p, std::int32_t row, std::int32_t column) {
  const std::int32_t s = p.spouse_link.present() ? p.spouse_link(row, column) : 0;
  if (s == 0) spouse_not_pre_allocated();
  if (s < 0 || s > p.age.extent(1))
    fatal_stop({"partner link of row " + std::to_string(row) + " in column " +
                    std::to_string(column) + " names row " + std::to_string(s) + ", outside the " +
                    std::to_string(p.age.extent(1)) + " rows of the population",
                kContactSupport});
  return s;
}

void continuing_couple(Job& job, std::int32_t r, std::int32_t s, std::int32_t y, bool next_year,
                       const UnitCloseArguments& args, MaritalContext& context) {
  // Comes before the early return because the partner's row needs year y's values even in the last
  // year held.
  copy_partner_current_year(job, r, s, y, args.age);
  if (!next_year) return;
  mark_continuing_couple(job, r, s, y, context.forward_projection_flags);
  copy_partner_next_year(job, r, s, y);
}

void single_leaves_or_continues(Job& job, std::int32_t r, std::int32_t y, MaritalContext& context) {
  const PopulationStore& p = job.population;
  // Presence next year is tested first, so the ages matter only for a row that disappears. Death
  // is matched at the age in year y, emigration at the age one year on: a single aged 40 in y with
  // emig_age 41 leaves without any action here.
  if (p.age(r, y + 1) > 0.5) {
    context.forward_projection_flags(r, y + 1) = 1;
  } else if (nint(p.age(r, y)) == nint(p.death_age(r))) {
    bequeath_wealth(job, r, y, false);
  } else if (nint(p.age(r, y) + 1.0) != nint(p.emig_age(r))) {
    marital_transition_problem();
  }
}

}  // namespace

void simulate_marital_status_transitions(Job& job, std::int32_t row, std::int32_t y,
                                         const UnitCloseArguments& args, MaritalContext& context) {
  PopulationStore& p = job.population;
  const int T = p.years_held;
  Array2<std::int32_t>& flags = context.forward_projection_flags;
  if (row < 1 || row > p.age.extent(1) || y < 1 || y > T || row > flags.extent(1) ||
      T > flags.extent(2) || row > context.grown_child_row.size())
    fatal_stop({"marital transitions asked for row " + std::to_string(row) + " in year column " +
                    std::to_string(y) + ", outside the population or its projection flags",
                kContactSupport});
  // Steps 1-2.
  flags(row, y) = 0;
  // With this option off no partner rows are consulted: the unit's row is simply flagged for the
  // next year, if one is held.
  if (!(job.options.ModelOptions(18) > 0.5)) {
    if (y < T) flags(row, y + 1) = 1;
    return;
  }
  // Step 3.
  const int c_now = nint(p.na(row, y));
  if (c_now != 1 && c_now != 2) adult_count_out_of_range(row, y, p.na(row, y));
  std::int32_t s = 0;
  if (c_now == 2) {
    s = partner_in(p, row, y);
    Vec1<std::int32_t>& grown = context.grown_child_row;
    // The history moves to the reference row because close_marital_year looks for a pending
    // hand-over only there. Clearing the partner's entry keeps it from being held twice.
    if (s <= grown.size() && grown(s) > 0) {
      grown(row) = grown(s);
      grown(s) = 0;
    }
    // The partner's year y is carried by this, the reference adult's, step:
    // its flag goes too, or the period's count of units still to project
    // would keep every couple's partner and never reach 0. Only a partner of
    // this unit, not one that heads a unit of its own in year y.
    if (s >= 1 && s <= flags.extent(1) && nint64(p.ben_unit(s, y)) == nint64(p.ben_unit(row, y)) &&
        nint64(p.ben_unit(s, y)) != nint64(p.psnno(s)))
      flags(s, y) = 0;
  }
  // Step 4: the last year held has no next year.
  if (y == T) {
    if (c_now == 2) continuing_couple(job, row, s, y, false, args, context);
    return;
  }
  // Step 5.
  const int c_next = nint(p.na(row, y + 1));
  // A couple keeps the partner found in year y, so this lookup runs only for a single who marries.
  // The merge is not passed s; the call makes a missing or out-of-range link stop the run before
  // anything is merged.
  if (c_next == 2 && s == 0) s = partner_in(p, row, y + 1);
  // Step 6.
  if (c_now == 1 && c_next == 2) {
    merge_units_on_marriage(job, row, y, args.calendar_year, context.records_complete_year, flags);
  } else if (c_now == 1) {
    single_leaves_or_continues(job, row, y, context);
  } else if (c_next == 2 || c_next == -1) {
    continuing_couple(job, row, s, y, true, args, context);
  } else {
    // Year y was still lived as a couple, so the partner's row receives it before the split deals
    // with y + 1.
    copy_partner_current_year(job, row, s, y, args.age);
    split_unit(job, row, s, y, args, flags, context.wage_from_profiles);
  }
}

// Mirrors the dispatch in simulate_marital_status_transitions and must change with it. An absent
// single counts as crossing even when emigrating, which only costs a place in the serial pass.
bool marital_transition_crosses_units(const Job& job, std::int32_t row, std::int32_t y) {
  const PopulationStore& p = job.population;
  if (!(job.options.ModelOptions(18) > 0.5) || y >= p.years_held) return false;
  const int c_now = nint(p.na(row, y)), c_next = nint(p.na(row, y + 1));
  if (c_now == 1) return c_next == 2 || !(p.age(row, y + 1) > 0.5);
  if (c_now == 2) return !(c_next == 2 || c_next == -1);
  return true;  // an adult count outside 1 and 2 stops in the serial pass
}

UnitCloseArguments unit_close_arguments(const Job& job, std::int32_t row, std::int32_t y) {
  const PopulationStore& p = job.population;
  // Age index 1 is the age in ModelOptions 6: with 20 there, an adult aged 32 gets index 13.
  const int age_idx = nint(p.age(row, y) - job.options.ModelOptions(6)) + 1;
  UnitCloseArguments args;
  std::int32_t spa = 0;
  derive_age_year_and_pension_ages(job, age_idx, p.bcohort(row), args.age, args.calendar_year,
                                   {.state_pension_age = &spa,
                                    .state_pension_age_rule = &args.pension_rule_code,
                                    .latest_pension_age = &args.latest_pension_age});
  args.bounds = state_bounds_record(job, age_idx);
  return args;
}

void close_marital_year(Job& job, std::int32_t y, MaritalContext& context) {
  PopulationStore& p = job.population;
  struct Deferred {
    int row;
    bool close;  // the unit's closing itself, else only the hand-over
  };
  DeferredUnitCalls<Deferred> deferred(max_threads());
  // Asked after a unit's closing, since the closing itself can move a grown child's row number
  // from the partner to the reference row.
  auto hand_over_pending = [&](std::int32_t row) {
    return p.cons_ind.present() && context.grown_child_row(row) > 0 && y < p.years_held;
  };
  parallel_for(1, p.unit_count + 1, Schedule::kDynamic, [&](int thread_id, std::int64_t i) {
    const std::int32_t row = static_cast<std::int32_t>(i);
    // Rows absent in year y and partners are skipped; a partner's year is handled through the
    // reference row, whose ben_unit equals its own psnno.
    if (!(p.age(row, y) > 0.5 && nint64(p.ben_unit(row, y)) == nint64(p.psnno(row)))) return;
    if (marital_transition_crosses_units(job, row, y)) {
      deferred.defer(thread_id, {row, true});
      return;
    }
    simulate_marital_status_transitions(job, row, y, unit_close_arguments(job, row, y), context);
    if (hand_over_pending(row)) deferred.defer(thread_id, {row, false});
  });
  deferred.run_in_row_order([&](const Deferred& call) {
    if (call.close)
      simulate_marital_status_transitions(job, call.row, y, unit_close_arguments(job, call.row, y),
                                          context);
    // A unit closed in this pass gets its hand-over straight away, before the next row is treated.
    if (hand_over_pending(call.row))
      transfer_spouse_data_on_marriage(job, call.row, y, context.grown_child_row);
  });
}
