#include "simulation/unit_step/unit_period_step.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "core/parallel_rows.h"
#include "core/text.h"
#include "events/backward_state.h"
#include "events/cross_unit_pass.h"
#include "events/education_events.h"
#include "events/marital_transitions.h"
#include "events/marriage_transfer.h"
#include "events/period_records.h"
#include "numerics/age_year_pension_ages.h"
#include "parameters/wage_rules.h"
#include "simulation/unit_step/inheritance_age.h"
#include "simulation/unit_step/new_single_wage.h"
#include "simulation/unit_step/unit_period_records.h"
#include "simulation/unit_step/unit_wealth_iteration.h"

namespace {

// A unit's closing of its year, or only the hand-over of a grown child's
// history, run after the loop because it reaches other units' rows.
struct DeferredClose {
  int row;
  std::int32_t column;
  bool close;  // the closing itself, then the hand-over when one is pending
  UnitCloseArguments args;
};

// A unit's factors follow from its period record, its cohort position and
// the age: worked out once per birth year for the position of the first row
// admitted with it (units of a birth year share one position in practice).
struct AdmittedFactors {
  std::vector<UnitPeriodFactors> factors;
  std::vector<double> cohort;
  std::vector<char> known;
};

// Everything a unit step reads beside its own rows, fixed for the loop.
struct LoopFrame {
  Job& job;
  SimulationWork& work;
  const BlockLoopArguments& args;
  const UnitStepCallees& callees;
  MaritalContext& marital;
  DeferredUnitCalls<DeferredClose>& deferred;
  std::atomic<int>& trial_counter;
  bool solved_decisions;
  // The records of the admitted rows by birth year (from first_birth_year):
  // everything in a record follows from the age and the birth year.
  const std::vector<UnitPeriodRecord>& records;
  int first_birth_year;
  // The factors of each birth year's record for the cohort position they were
  // worked out at; a unit of that position takes them as they are.
  const AdmittedFactors& factors;
};

// The rows whose data move with a member who leaves the unit. The closing of
// a unit's year moves the marks with the reference adult and reads them for
// every row, so it needs an array over all rows even where the hand-over of
// consumption histories is not kept.
Vec1<std::int32_t>& transfer_marks(const Job& job, SimulationWork& work) {
  if (work.pending_transfer_marks.size() > 0) return work.pending_transfer_marks;
  const std::int64_t rows = job.population.age.extent(1);
  if (work.grown_child_row.size() < rows) {
    work.grown_child_row.resize(rows);
    work.grown_child_row.fill(0);
  }
  return work.grown_child_row;
}

bool hand_over_pending(const Job& job, const Vec1<std::int32_t>& marks, std::int32_t row,
                       std::int32_t column) {
  const PopulationStore& p = job.population;
  return p.cons_ind.present() && marks(row) > 0 && column < p.years_held;
}

// In a single sweep a leaving member's mark waits in the column of the step
// that hands it over; it becomes the row's mark there, before the marital
// transitions that may move it.
void take_scheduled_transfer_mark(SimulationWork& work, Vec1<std::int32_t>& marks,
                                  std::int32_t row, std::int32_t column) {
  Array2<std::int32_t>& scheduled = work.transfer_marks_by_period;
  if (scheduled.size() == 0 || row > scheduled.extent(1) || column > scheduled.extent(2)) return;
  std::int32_t& mark = scheduled(row, column);
  if (mark <= 0) return;
  marks(row) = mark;
  mark = 0;
}

// The retirement alternative lives in columns beyond the years held; a
// population without them cannot carry it.
void check_alternative_columns(const Job& job, std::int32_t row, std::int32_t column,
                               const RetirementWindow& window, int age) {
  const PopulationStore& p = job.population;
  // Adopting the path at this age restores it up to the upper window age (or
  // the adult's age in the reference period): column T - O + min(a_ref, P) + 2
  // at most. The columns are counted at allocation from ModelOptions 5 and the
  // retirement age (EmploymentOptions 8 on), which a window from the pension
  // timetables may exceed.
  const int reference_age = nint(p.age(row, p.reference_period));
  const std::int64_t needed =
      p.years_held - window.lower + std::max(age, std::min(reference_age, window.upper)) + 2;
  const bool beyond_held = p.w.extent(2) > p.years_held && p.prec.extent(2) >= 2;
  if (beyond_held && needed > p.w.extent(2))
    fatal_stop({format("the retirement alternative of row %d at age %d needs year column %lld: "
                       "the pension window from age %d to %d is wider than the %lld columns "
                       "held beyond the years simulated",
                       row, age, static_cast<long long>(needed), window.lower, window.upper,
                       static_cast<long long>(p.w.extent(2) - p.years_held)),
                job.options.EmploymentOptions(8) > 0.5
                    ? format("the columns are counted from ModelOptions element 5 less the "
                             "retirement age %d (EmploymentOptions elements 8, 9 and 12)",
                             retirement_state_age(job))
                    : format("the columns are counted from the latest less the earliest pension "
                             "age (%d and %d)",
                             job.settings.latest_pension_age, job.settings.earliest_pension_age),
                "with PolicyParameters element 44 on the window comes from the pension-age "
                "timetables (PolicyParameters elements 87 to 101 and 132 to 146): make the "
                "counted ages cover it, and restart"});
  if (column + 1 <= p.w.extent(2) && p.prec.extent(2) >= 2) return;
  fatal_stop({"the retirement alternative of row " + std::to_string(row) + " needs year column " +
                  std::to_string(column + 1) + " and a second pension-receipt column",
              "the population arrays hold " + std::to_string(p.w.extent(2)) + " year columns and " +
                  std::to_string(p.prec.extent(2)) + " pension-receipt columns",
              kContactSupport});
}

void forward_branch(const LoopFrame& f, int thread_id, std::int32_t r, std::int32_t C,
                    const UnitPeriodRecord& record, UnitPeriodFactors& factors) {
  Job& job = f.job;
  PopulationStore& p = job.population;
  const int age = record(3);
  // An inheritance falls due at the heir's own age, on the heir's own row,
  // but the unit's wealth is held on its reference adult's row: a partner's
  // inheritance is added there too, as a partner's row is never stepped.
  auto receive_inheritances_of = [&](std::int32_t heir, int heir_age) {
    for (int slot = 1; slot <= 5; ++slot)
      if (nint(p.inherit_age(heir, slot)) == heir_age)
        p.w(r, C) = std::min(f.args.upper_wealth_bound,
                             std::max(f.args.lower_wealth_bound, p.w(r, C) + p.inherit_val(heir, slot)));
  };
  receive_inheritances_of(r, age);
  const std::int32_t partner = p.spouse_link.present() ? p.spouse_link(r, C) : 0;
  if (partner >= 1 && partner <= p.age.extent(1) && partner != r && p.age(partner, C) > 0.5)
    receive_inheritances_of(partner, nint(p.age(partner, C)));
  // Without solved decisions there are no rules to interpolate: the unit's
  // decisions stay as they stand.
  if (f.work.precomputed_decisions != 1 && f.solved_decisions)
    f.callees.interpolate(job, f.work, r, C, C, record, factors, f.work.bounds);
  f.callees.forward_step(job, f.work, r, C, f.work.precomputed_decisions, record, factors,
                         f.work.bounds);
  take_scheduled_transfer_mark(f.work, f.marital.grown_child_row, r, C);

  UnitCloseArguments close{age, record(6), record(15), record(11), f.work.bounds};
  if (marital_transition_crosses_units(job, r, C)) {
    f.deferred.defer(thread_id, {r, C, true, close});
    return;
  }
  simulate_marital_status_transitions(job, r, C, close, f.marital);
  if (hand_over_pending(job, f.marital.grown_child_row, r, C))
    f.deferred.defer(thread_id, {r, C, false, close});
}

void backward_branch(const LoopFrame& f, std::int32_t r, std::int32_t C, UnitPeriodRecord& record,
                     UnitPeriodFactors& factors, const RetirementWindow& window) {
  Job& job = f.job;
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const OptionRecord& E = o.EmploymentOptions;
  const int age = record(3);

  const bool alternative =
      (E(8) > 0.5 || (o.PolicyParameters(44) > 0.5 && f.work.precomputed_decisions == 0)) &&
      window.lower < age && age <= window.upper;
  const std::int32_t alternative_column = p.years_held + age - window.lower + 1;
  if (alternative) {
    check_alternative_columns(job, r, alternative_column, window, age);
    if (age == window.upper || C + 1 == p.reference_period)
      copy_bu_period_record(job, r, C, alternative_column);
  }

  const int turns = alternative ? 2 : 1;
  for (int turn_number = 1; turn_number <= turns; ++turn_number) {
    const bool alternative_turn = alternative && turn_number == 1;
    BackwardTurn turn;
    turn.row = r;
    turn.column = C;
    turn.target = alternative_turn ? alternative_column : C;
    turn.age = age;
    turn.window = window;
    turn.second_turn_with_alternative = alternative && turn_number == 2;
    record(2) = alternative_turn ? 1 : 0;
    const std::int32_t T = turn.target;
    turn.receipt_age = nint(p.prec(r, record(2) + 1));

    if (alternative_turn) {
      if (E(8) > 0.5) {
        p.ret(r, T) = 1;
        factors(7) = retirement_wage_penalty(E, age);
        factors(8) = next_year_retirement_wage_penalty(E, age);
      } else {
        p.ret(r, T) = 0;
        factors(7) = factors(8) = 0.0;
      }
    } else {
      p.ret(r, C) = 0;
      factors(7) = 0.0;
      factors(8) =
          E(8) > 0.5 && p.ret(r, C + 1) > 0.5 ? retirement_wage_penalty(E, age + 1) : 0.0;
    }

    load_bu_period_state(job, r, C, T, age, record(6), 13, factors, f.work.bounds);
    f.callees.backward_step(job, f.work, r, C, T, record, factors, f.work.bounds);
    iterate_unit_wealth(job, f.work, f.callees, turn, record, factors, f.work.bounds);
  }

  // Inheritance trials: a unit still holding more than the threshold at the
  // youngest age is counted and given (more) inheritance for the next trial.
  if (age != nint(o.ModelOptions(6))) return;
  const OptionRecord& eo = o.EconomyOptions;
  if (eo(51) > 0.5 && p.w(r, C) > eo(52) / 52.0 && f.work.inheritance_trial_flags(r) == 1) {
    f.trial_counter.fetch_add(1, std::memory_order_relaxed);
    if (nint(p.inherit_age(r, 1)) != 999) {
      p.inherit_val(r, 1) += eo(53) / 52.0;
    } else {
      choose_inheritance_age(job, r, C, f.work.inheritance_age_profile);
      p.inherit_val(r, 1) = eo(53) / 52.0;
    }
  } else {
    f.work.inheritance_trial_flags(r) = 0;
  }
}

// An admitted row: its period column lies in the pass's window and on the
// pass's side of the reference period.
void step_row(const LoopFrame& f, int thread_id, std::int32_t r) {
  Job& job = f.job;
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const int w = f.args.direction;
  const auto slot =
      static_cast<std::size_t>(f.work.admission_birth_year[r - 1] - f.first_birth_year);
  UnitPeriodRecord record = f.records[slot];
  const std::int32_t C = record(9) + p.reference_period;
  const RetirementWindow window = unit_retirement_window(job, record);

  const int age = record(3), year = record(6);
  // A partner row is upgraded here too, possibly while another thread steps
  // its reference adult: the upgrade reads the partner's human capital and
  // adults of column C and its income and scale of C - 1, and writes only the
  // partner's education history; the reference adult's step reads no
  // education but its own and writes the partner's cells of C (its incomes)
  // and C + 1 only, so the two touch no common cell.
  const OptionRecord& eo = o.EducationOptions;
  if (eo(112) > 0.5 && nint(eo(113)) <= year && year <= nint(eo(114)) && p.age(r, C) > 0.1)
    upgrade_education_stepwise(job, r, C, age, year);

  // Spouse rows are stepped with their unit's reference adult.
  if (nint64(p.ben_unit(r, C)) != nint64(p.psnno(r)) || !(p.age(r, C) > 0.1)) return;
  if (w == 1 && f.work.forward_projection_flags(r, C) != 1) return;
  if (w == -1 && !(f.work.inheritance_trial_flags(r) > 0 && nint(p.inherit_age(r, 1)) >= age))
    return;

  UnitPeriodFactors factors = f.factors.known[slot] && f.factors.cohort[slot] == p.bcohort(r)
                                  ? f.factors.factors[slot]
                                  : unit_period_factors(job, r, f.work.age_index, record);
  if (w == 1)
    forward_branch(f, thread_id, r, C, record, factors);
  else
    backward_branch(f, r, C, record, factors, window);
}

// Birth years of the rows 1 .. unit_count, worked out again only where a row's
// cohort position changed since the last loop.
void update_birth_years(const Job& job, SimulationWork& work) {
  const PopulationStore& p = job.population;
  const auto rows = static_cast<std::size_t>(std::max(p.unit_count, 0));
  if (work.admission_cohort.size() < rows) {
    work.admission_cohort.resize(rows, std::numeric_limits<double>::quiet_NaN());
    work.admission_birth_year.resize(rows, 0);
  }
  // Each row writes its own entries.
  parallel_for_rows(0, static_cast<std::int64_t>(rows) - 1, [&](int, std::int64_t k) {
    const auto i = static_cast<std::size_t>(k);
    const double cohort = p.bcohort(static_cast<std::int32_t>(i + 1));
    if (work.admission_cohort[i] == cohort) return;
    std::int32_t age = 0, year = 0;
    derive_age_year_and_pension_ages(job, 1, cohort, age, year);
    work.admission_cohort[i] = cohort;
    work.admission_birth_year[i] = year - age;
  });
}

// The columns of the pass's window on the pass's side of the reference period.
struct AdmissionColumns {
  int low = 0, high = 0;
};
AdmissionColumns admission_columns(const PopulationStore& p, int direction, int first_period,
                                   int last_period) {
  AdmissionColumns c{first_period, last_period};
  if (direction == 1)
    c.low = std::max(c.low, p.reference_period);
  else
    c.high = std::min(c.high, p.reference_period - 1);
  return c;
}

// The rows of every age of the age loop in a window of one column: with
// C = age + birth year - first simulated year + reference period, the row of
// birth year b is admitted at the age C - reference period + first simulated
// year - b. A counting sort by age keeps each age's rows in row order.
void build_age_loop_admission(const Job& job, SimulationWork& work, const BlockLoopArguments& args) {
  const PopulationStore& p = job.population;
  SimulationWork::AgeLoopAdmission& index = work.age_loop_admission;
  update_birth_years(job, work);
  const int ages = std::max(job.settings.age_count, 0);
  const int first_age = nint(job.options.ModelOptions(6));
  const int first_simulated = nint(job.options.SimulationFrameOptions(3));
  const AdmissionColumns columns =
      admission_columns(p, args.direction, args.first_period, args.last_period);
  index.direction = args.direction;
  index.column = args.first_period;
  index.unit_count = p.unit_count;
  index.first.assign(static_cast<std::size_t>(ages) + 1, 0);
  index.rows.clear();
  std::vector<std::int32_t>& age_of_row = work.admitted_rows;  // scratch until the first age
  age_of_row.assign(static_cast<std::size_t>(std::max(p.unit_count, 0)), 0);
  if (columns.low <= columns.high) {
    const std::int64_t shift = static_cast<std::int64_t>(columns.low) - p.reference_period +
                               first_simulated - first_age + 1;
    for (std::int32_t r = 1; r <= p.unit_count; ++r) {
      const std::int64_t a = shift - work.admission_birth_year[static_cast<std::size_t>(r - 1)];
      if (a < 1 || a > ages) continue;
      age_of_row[static_cast<std::size_t>(r - 1)] = static_cast<std::int32_t>(a);
      ++index.first[static_cast<std::size_t>(a)];
    }
  }
  for (int a = 1; a <= ages; ++a)
    index.first[static_cast<std::size_t>(a)] += index.first[static_cast<std::size_t>(a - 1)];
  index.rows.resize(static_cast<std::size_t>(index.first[static_cast<std::size_t>(ages)]));
  std::vector<std::int32_t> next(index.first.begin(), index.first.end() - 1);
  for (std::int32_t r = 1; r <= p.unit_count; ++r) {
    const std::int32_t a = age_of_row[static_cast<std::size_t>(r - 1)];
    if (a > 0) index.rows[static_cast<std::size_t>(next[static_cast<std::size_t>(a - 1)]++)] = r;
  }
  index.valid = true;
}

// True when the block loop takes its rows from the age loop's index.
bool indexed_admission(const Job& job, SimulationWork& work, const BlockLoopArguments& args) {
  SimulationWork::AgeLoopAdmission& index = work.age_loop_admission;
  if (!index.open || args.first_period != args.last_period) return false;
  if (index.valid && (index.direction != args.direction || index.column != args.first_period ||
                      index.unit_count != job.population.unit_count))
    internal_error("the age loop's admission of rows was built for column " +
                   std::to_string(index.column) + " of " + std::to_string(index.unit_count) +
                   " rows, not for column " + std::to_string(args.first_period) + " of " +
                   std::to_string(job.population.unit_count));
  if (!index.valid) build_age_loop_admission(job, work, args);
  return true;
}

// The record of a birth year's slot, worked out at its first row admitted.
void know_slot(const Job& job, const SimulationWork& work, const BlockLoopArguments& args,
               std::int32_t r, std::int64_t slot, int low, std::vector<UnitPeriodRecord>& records,
               std::vector<char>& known, AdmittedFactors& factors) {
  const PopulationStore& p = job.population;
  if (known[slot]) return;
  records[slot] = unit_period_record(job, work.age_index, p.bcohort(r), args.direction,
                                     args.policy_flag_1, args.policy_flag_2);
  known[slot] = 1;
  const std::int32_t C = records[slot](9) + p.reference_period;
  if (C != low + slot)
    internal_error("the block loop placed birth year " +
                   std::to_string(work.admission_birth_year[r - 1]) + " in column " +
                   std::to_string(low + slot) + ", its record in column " + std::to_string(C));
  // A fault in the factors (a year the series do not hold) is left to the
  // unit step that needs them, which stops as it would without this.
  try {
    factors.factors[slot] = unit_period_factors(job, r, work.age_index, records[slot]);
    factors.cohort[slot] = p.bcohort(r);
    factors.known[slot] = 1;
  } catch (...) {
  }
}

// The rows of the pass at the simulated age (a row's period column depends on
// its birth year alone), in row order, and the record of each birth year
// among them. The rows are the age's part of the age loop's index when there
// is one (every row of an age there has the same birth year), otherwise
// work.admitted_rows.
std::span<const std::int32_t> admit_rows(const Job& job, SimulationWork& work,
                                         const BlockLoopArguments& args,
                                         std::vector<UnitPeriodRecord>& records,
                                         std::vector<char>& known, AdmittedFactors& factors,
                                         int& first_birth_year) {
  const PopulationStore& p = job.population;
  const bool indexed = indexed_admission(job, work, args);
  if (!indexed) update_birth_years(job, work);
  const int age = work.age_index + nint(job.options.ModelOptions(6)) - 1;
  const int first_simulated = nint(job.options.SimulationFrameOptions(3));
  // Columns C = age + birth year - first simulated year + reference period.
  const AdmissionColumns columns =
      admission_columns(p, args.direction, args.first_period, args.last_period);
  const int low = columns.low, high = columns.high;
  first_birth_year = low - p.reference_period + first_simulated - age;
  records.assign(static_cast<std::size_t>(std::max(high - low + 1, 0)), UnitPeriodRecord{});
  known.assign(records.size(), 0);
  factors.factors.assign(records.size(), UnitPeriodFactors{});
  factors.cohort.assign(records.size(), 0.0);
  factors.known.assign(records.size(), 0);
  auto slot_of = [&](std::int32_t r) {
    return static_cast<std::int64_t>(work.admission_birth_year[r - 1]) - first_birth_year;
  };
  auto in_window = [&](std::int64_t slot) {
    return slot >= 0 && slot < static_cast<std::int64_t>(records.size());
  };
  if (!indexed) {
    work.admitted_rows.clear();
    for (std::int32_t r = 1; r <= p.unit_count; ++r) {
      const std::int64_t slot = slot_of(r);
      if (!in_window(slot)) continue;
      know_slot(job, work, args, r, slot, low, records, known, factors);
      work.admitted_rows.push_back(r);
    }
    return work.admitted_rows;
  }
  const SimulationWork::AgeLoopAdmission& index = work.age_loop_admission;
  const int a = work.age_index;
  if (a < 1 || a >= static_cast<int>(index.first.size())) return {};
  const std::span<const std::int32_t> rows(
      index.rows.data() + index.first[static_cast<std::size_t>(a - 1)],
      index.rows.data() + index.first[static_cast<std::size_t>(a)]);
  if (rows.empty()) return rows;
  // The index gave every row of the age the birth year of its first row.
  const std::int64_t slot = slot_of(rows.front());
  if (!in_window(slot) || slot_of(rows.back()) != slot)
    internal_error("the age loop's admission placed rows " + std::to_string(rows.front()) +
                   " and " + std::to_string(rows.back()) + " at age index " + std::to_string(a) +
                   ", outside its window or in two birth years");
  know_slot(job, work, args, rows.front(), slot, low, records, known, factors);
  return rows;
}

// The admitted rows in groups that no two steps of different groups reach:
// a unit's step, beyond the closings run after the loop, reads and writes
// the rows of its unit in its column and the next (its own, its partner's
// of this year and of next year's couple: its forward step matches the
// pension status with next year's partner), and an admitted partner row
// reads its reference adult's. Rows linked so are one group, stepped in row
// order; the groups touch disjoint rows, so running them at once gives the
// serial loop's result bit for bit. In a pass over several periods the
// partners of a couple born a year apart are admitted in neighbouring
// columns at the same age, and each one's step reaches the other's row.
struct RowGroups {
  std::vector<std::int32_t> rows;   // grouped, each group in row order
  std::vector<std::int32_t> first;  // group g is rows[first[g] .. first[g + 1] - 1]
};

RowGroups row_groups(const Job& job, std::span<const std::int32_t> admitted,
                     const std::vector<UnitPeriodRecord>& records, const SimulationWork& work,
                     int first_birth_year) {
  const PopulationStore& p = job.population;
  const auto row_count = static_cast<std::int32_t>(p.age.extent(1));
  std::vector<std::int32_t> parent(static_cast<std::size_t>(row_count) + 1, 0);
  auto find = [&](std::int32_t x) {
    if (parent[x] == 0) parent[x] = x;
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  };
  auto join = [&](std::int32_t a, std::int32_t b) {
    if (b < 1 || b > row_count) return;  // a broken link stops in the step itself
    const std::int32_t ra = find(a), rb = find(b);
    if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
  };
  const bool links = p.spouse_link.present();
  for (const std::int32_t r : admitted) {
    find(r);
    if (!links) continue;
    const auto slot = static_cast<std::size_t>(work.admission_birth_year[r - 1] - first_birth_year);
    const std::int32_t C = records[slot](9) + p.reference_period;
    for (const std::int32_t c : {C, C + 1})
      if (c >= 1 && c <= p.spouse_link.extent(2)) join(r, p.spouse_link(r, c));
  }
  // Groups numbered by their first row; rows placed in row order.
  std::vector<std::int32_t> group_of_root(static_cast<std::size_t>(row_count) + 1, -1);
  std::vector<std::int32_t> group_of_row(admitted.size());
  std::vector<std::int32_t> sizes;
  for (std::size_t i = 0; i < admitted.size(); ++i) {
    std::int32_t& g = group_of_root[find(admitted[i])];
    if (g < 0) {
      g = static_cast<std::int32_t>(sizes.size());
      sizes.push_back(0);
    }
    group_of_row[i] = g;
    ++sizes[static_cast<std::size_t>(g)];
  }
  RowGroups groups;
  groups.first.assign(sizes.size() + 1, 0);
  for (std::size_t g = 0; g < sizes.size(); ++g) groups.first[g + 1] = groups.first[g] + sizes[g];
  std::vector<std::int32_t> next(groups.first.begin(), groups.first.end() - 1);
  groups.rows.resize(admitted.size());
  for (std::size_t i = 0; i < admitted.size(); ++i)
    groups.rows[static_cast<std::size_t>(next[static_cast<std::size_t>(group_of_row[i])]++)] =
        admitted[i];
  return groups;
}

}  // namespace

void simulate_population_block_omp(Job& job, SimulationWork& work, const BlockLoopArguments& args,
                                   int& trial_counter) {
  run_population_block_loop(job, work, args, trial_counter, UnitStepCallees{});
}

void run_population_block_loop(Job& job, SimulationWork& work, const BlockLoopArguments& args,
                               int& trial_counter, const UnitStepCallees& callees) {
  if (args.highest_block < 0) return;
  if (args.block_size < 1)
    internal_error("the block loop was given blocks of " + std::to_string(args.block_size) +
                   " rows");
  MaritalContext marital{work.forward_projection_flags, transfer_marks(job, work),
                         work.records_complete_year, new_single_wage_from_profiles()};
  DeferredUnitCalls<DeferredClose> deferred(max_threads());
  std::vector<UnitPeriodRecord> records;
  std::vector<char> known;
  AdmittedFactors factors;
  int first_birth_year = 0;
  const std::span<const std::int32_t> admitted =
      admit_rows(job, work, args, records, known, factors, first_birth_year);
  if (admitted.empty()) return;
  std::atomic<int> trials{0};
  const LoopFrame frame{job,    work,   args,
                        callees, marital, deferred,
                        trials,  job.settings.uses_solved_decisions == 1,
                        records, first_birth_year, factors};

  // The rows run in row order: on the calling thread as they are, and in
  // parallel as groups that share no row (row_groups), each in row order.
  const auto count = static_cast<std::int64_t>(admitted.size());
  if (count < args.min_parallel_rows || max_threads() == 1) {
    for (const std::int32_t r : admitted) step_row(frame, 0, r);
  } else {
    const RowGroups groups = row_groups(job, admitted, records, work, first_birth_year);
    const auto group_count = static_cast<std::int64_t>(groups.first.size()) - 1;
    // Runs of groups handed out one at a time, small enough that every thread
    // takes several whatever the share of the rows the age admits.
    const std::int64_t run =
        std::clamp<std::int64_t>(group_count / (16 * max_threads()), 1, args.block_size);
    const std::int64_t runs = (group_count + run - 1) / run;
    parallel_for(0, runs, Schedule::kDynamic, [&](int thread_id, std::int64_t k) {
      const std::int64_t last = std::min((k + 1) * run, group_count);
      for (std::int64_t g = k * run; g < last; ++g)
        for (std::int32_t i = groups.first[static_cast<std::size_t>(g)];
             i < groups.first[static_cast<std::size_t>(g + 1)]; ++i)
          step_row(frame, thread_id, groups.rows[static_cast<std::size_t>(i)]);
    });
  }
  trial_counter += trials.load();

  deferred.run_in_row_order([&](const DeferredClose& call) {
    if (call.close)
      simulate_marital_status_transitions(job, call.row, call.column, call.args, marital);
    if (hand_over_pending(job, marital.grown_child_row, call.row, call.column))
      transfer_spouse_data_on_marriage(job, call.row, call.column, marital.grown_child_row);
  });
}
