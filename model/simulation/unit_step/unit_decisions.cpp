/*
 * Reads an age's solved decision rules at one unit's state and writes the results to the
 * population store, or to the work data for the contribution rate. The calling code prepares the
 * scratch and readers before a parallel loop; the loop body then handles one row at a time with
 * its own thread's pair. For a row, the rules are checked, the state point is built, and the
 * quantities are read through one shared placement on the grid. Option switches decide which
 * results overwrite the stored ones, and working-age decisions come last.
 */
#include "simulation/unit_step/unit_decisions.h"

#include <algorithm>
#include <optional>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "core/text.h"
#include "decisions/grid/grid_queries.h"
#include "numerics/grid_lookup_unit.h"
#include "simulation/unit_step/unit_decision_rules.h"
#include "simulation/unit_step/unit_health_cell.h"
#include "simulation/unit_step/unit_state_point.h"
#include "simulation/unit_step/unit_store_cells.h"

namespace {

using V = SolutionVector;

// The calling thread's interpolation scratch and grid reader.
struct ThreadLookup {
  // Both refer into vectors of work.unit_decisions, so a lookup must not be kept across a call
  // that resizes them.
  InterpolationScratch& scratch;
  UnitGridReader& reader;
};

// Prepares on first use, but only outside a parallel loop: growing the vectors inside one would
// move entries that other threads are using.
ThreadLookup thread_lookup(const Job& job, SimulationWork& work) {
  UnitDecisionWork& d = work.unit_decisions;
  const int thread = loop_thread_number();
  if (!d.prepared || thread >= static_cast<int>(d.scratch.size()) ||
      thread >= static_cast<int>(d.readers.size())) {
    if (in_parallel_loop())
      internal_error(
          "the decisions at a unit's state were not prepared for the threads of the "
          "block loop");
    prepare_unit_decisions(job, work);
  }
  return {d.scratch[static_cast<std::size_t>(thread)], d.readers[static_cast<std::size_t>(thread)]};
}

// One solved quantity of the age at the unit's point. The point is placed on
// the age's grid at the first quantity read and shared by the others.
class QuantityAtPoint {
 public:
  // Binds its inputs without touching the reader. The point is held by reference and must outlive
  // this object.
  QuantityAtPoint(const SimulationWork& work, const UnitStatePoint& point, int age, int policy_flag,
                  ThreadLookup lookup)
      : work_(work),
        point_(point),
        age_(age),
        policy_flag_(policy_flag),
        scratch_(lookup.scratch),
        reader_(lookup.reader) {}

  bool exists(V v) const { return work_.decisions.vectors.has(v); }

  // Stops unless the vector is loaded with at least one value per active grid point. value_flag is
  // 1 for the value function and 0 for the choices; cubic_permitted is 0 for employment, training
  // and pension receipt.
  double operator()(V v, int value_flag, int cubic_permitted) const {
    const ActiveSliceSolution& d = work_.decisions;
    if (!exists(v) || d.value_count(v) < d.active_grid_points)
      internal_error(
          format("solved vector %d of age %d holds %lld values, but the age has %lld "
                 "grid points",
                 vector_number(v), age_,
                 static_cast<long long>(exists(v) ? d.value_count(v) : 0),
                 static_cast<long long>(d.active_grid_points)));
    // The reader belongs to the thread, not to this object, so a second object placed on the same
    // thread would move it while this one still believes itself placed.
    if (!placed_) {
      reader_.set_age(work_.unit_decisions.lookup, d.active_dimension_count,
                      d.current_axis_records.data(), age_, policy_flag_);
      reader_.place(point_.data());
      placed_ = true;
    }
    return reader_.read(d.values(v), static_cast<int>(d.active_grid_points), value_flag,
                        cubic_permitted,
                        std::optional<InterpolationMethod>(work_.interpolation_method_setting),
                        scratch_);
  }

 private:
  const SimulationWork& work_;
  const UnitStatePoint& point_;
  int age_;
  int policy_flag_;
  InterpolationScratch& scratch_;
  UnitGridReader& reader_;
  // Mutable so that the const read can place the reader on demand.
  mutable bool placed_ = false;
};

void check_solved_rules(const SimulationWork& work, std::int32_t row, int age) {
  const ActiveSliceSolution& d = work.decisions;
  if (!d.vectors.has(V::kValue))
    internal_error(format("the decision rules of age %d are not loaded", age));
  if (static_cast<int>(d.current_axis_records.size()) < d.active_dimension_count)
    internal_error(format("the decision rules of age %d describe %d axes of %d dimensions", age,
                          static_cast<int>(d.current_axis_records.size()),
                          d.active_dimension_count));
  if (row < 1 || row > work.unit_contribution_rate.size())
    internal_error(format("the contribution rates of the units hold %lld rows, not row %d",
                          static_cast<long long>(work.unit_contribution_rate.size()), row));
}

// Employment of a working age: the solved choice of the first adult goes to
// the reference adult unless the adults swap roles.
void employment(Job& job, const QuantityAtPoint& at, const UnitHealthCell& health, std::int32_t row,
                std::int32_t p, std::int32_t c, const UnitPeriodRecord& record) {
  PopulationStore& s = job.population;
  if (at.exists(V::kEmploymentFirst) && job.options.AnalysisOptions(26) < 0.5) {
    // With adult_order 1 the first choice goes to emp1. With the other order, solved choices 1.0
    // and 0.5 end as emp1 = 0.5 and emp2 = 1.0.
    auto& first = health.adult_order == 1 ? s.emp1 : s.emp2;
    auto& second = health.adult_order == 1 ? s.emp2 : s.emp1;
    first(row, c) = at(V::kEmploymentFirst, 0, 0);
    if (s.na(row, p) > 1.5) second(row, c) = at(V::kEmploymentSecond, 0, 0);
  } else {
    apply_fixed_employment_rule(job, row, p, c, record);
  }
}

void contribution_rate(const Job& job, SimulationWork& work, const QuantityAtPoint& at,
                       std::int32_t row) {
  // A reference, so the kKeep case leaves the row's earlier rate standing. The interpolated cases
  // pass through the cap: a solved 0.3 under a cap of 0.2 is stored as 0.2.
  double& rate = work.unit_contribution_rate(row);
  switch (contribution_rate_rule(job.options, at.exists(V::kContribution))) {
    case ContributionRateRule::kZero:
      rate = 0.0;
      break;
    case ContributionRateRule::kInterpolateCubic:
      rate = capped_contribution_rate(job.options, at(V::kContribution, 0, 1));
      break;
    case ContributionRateRule::kInterpolateLinear:
      rate = capped_contribution_rate(job.options, at(V::kContribution, 0, 0));
      break;
    case ContributionRateRule::kKeep:
      break;
  }
}

}  // namespace

void prepare_unit_decisions(const Job& job, SimulationWork& work) {
  UnitDecisionWork& d = work.unit_decisions;
  // Settings are reused only when the loop has fixed them and they were already taken; otherwise
  // each call reads them from the job again.
  if (!(d.settings_fixed_by_loop && d.settings_taken)) {
    d.lookup = grid_lookup_settings(job);
    d.settings_taken = true;
  }
  // At least one dimension and one thread, so the scratch is never sized to zero.
  const int dimensions = std::max(1, work.decisions.active_dimension_count);
  const std::size_t threads = static_cast<std::size_t>(std::max(1, max_threads()));
  if (d.scratch.size() < threads) d.scratch.resize(threads, InterpolationScratch(dimensions));
  // Entries kept from an earlier age are reserved again too, since this age may have more
  // dimensions.
  for (InterpolationScratch& scratch : d.scratch) {
    scratch.reserve(dimensions);
    scratch.reserve_points(1, dimensions);
  }
  // The settings and the age's rules are set anew: each reader works its
  // layout out again at its first unit.
  if (d.readers.size() < threads) d.readers.resize(threads);
  for (UnitGridReader& reader : d.readers) reader.forget_layout();
  // While this is set and the vectors are long enough, thread_lookup does not come back here, so a
  // new age needs its own call.
  d.prepared = true;
}

void interpolate_bu_decisions_from_grids(Job& job, SimulationWork& work, std::int32_t row,
                                         std::int32_t p, std::int32_t c,
                                         const UnitPeriodRecord& record, UnitPeriodFactors& factors,
                                         const AgeStateBounds& bounds) {
  // Without solved decisions there is nothing to interpolate: the unit's
  // decisions stay as the reduced forms or the data left them.
  if (job.settings.uses_solved_decisions != 1) return;
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  const std::int32_t age = record(3);
  check_solved_rules(work, row, age);
  const ThreadLookup lookup = thread_lookup(job, work);

  const UnitHealthCell health = unit_health_cell(job, row, p, record);
  UnitStatePoint point;
  build_unit_state_point(job, work, row, p, c, record, factors, bounds, health, point);
  const bool working = age <= nint(o.ModelOptions(5));
  // Retired units get a zero rate here because the contribution step is not reached for them.
  if (!working) work.unit_contribution_rate(row) = 0.0;

  static_assert(kMaxUnitStateComponents <= UnitGridReader::kMaxReadPositions,
                "a unit's reader must hold every position of its state");
  const QuantityAtPoint at(work, point, age, record(4), lookup);
  const auto& SF = o.SimulationFrameOptions;
  if (SF(62) < 0.5) s.cons(row, c) = at(V::kConsumption, 0, 1);
  // The value has no reduced-form switch: it is read at working and retired ages alike.
  s.Val(row, c) = at(V::kValue, 1, 1);
  if (working && SF(61) < 0.5) employment(job, at, health, row, p, c, record);
  // This choice and the next are also made in retirement, so they stand before the return for
  // non-working ages.
  if (o.ModelOptions(33) > 0.5) required(s.ri, "ri")(row, c) = at(V::kRiskyChoice, 0, 1);
  if (o.ModelOptions(47) > 0.5) required(s.isa_cont, "isa_cont")(row, c) = at(V::kIsaSaving, 0, 1);
  if (!working) return;

  // The vector is tested first, so the training array is asked for only at ages with a solved
  // training choice. State and decision both use column p, not c.
  if (at.exists(V::kTraining) && required(s.training, "training")(row, p) < 0.99)
    required(s.train_decis, "train_decis")(row, p) = at(V::kTraining, 0, 0);
  // Alternative flag 0 selects column 1. The reference lets the take-up below overwrite the cell
  // in place.
  double& receipt_age = s.prec(row, record(2) + 1);
  // The stored age is rounded before comparing: at age 20, a receipt age of 20.4 counts as reached
  // and stays, while 20.6 counts as 21 and can be brought forward to 20.
  if (at.exists(V::kPensionReceipt) && SF(63) < 0.5 && nint(receipt_age) > age &&
      pension_taken_up(at(V::kPensionReceipt, 0, 0)))
    receipt_age = age;
  contribution_rate(job, work, at, row);
}
