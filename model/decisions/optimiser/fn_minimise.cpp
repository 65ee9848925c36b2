/*
 * Runs a configurable sequence of search routines on one point. FN_MINIMISE copies the start point
 * and bounds into the workspace, wraps the objective as a plain function of a point, and asks
 * plan_routines how many passes to make and where their routine ids come from. The passes share
 * the working point and bounds, so a later one continues from what an earlier one left, and the
 * results are copied back to the caller after each pass.
 */
#include "decisions/optimiser/fn_minimise.h"

#include "core/fatal.h"
#include "core/nint.h"
#include "decisions/optimiser/direction_set_search.h"
#include "decisions/optimiser/line_minimisation.h"
#include "decisions/optimiser/simplex_search.h"

namespace {

constexpr int kMaxEstimationRoutines = 3;

// How many routines run and where the id of routine i comes from.
struct RoutinePlan {
  // The default of one pass serves the branches that set nothing but fixed_id.
  int count = 1;
  // Points into the caller's settings, so a plan must not outlive them.
  const OptionRecord* ids = nullptr;  // id of routine i: element first_id + i - 1
  int first_id = 0;
  std::int32_t fixed_id = 0;          // when ids is null
  // Options are stored as reals, hence the rounding. With first_id = 8, routine 2 reads element 9.
  std::int32_t id(int i) const { return ids ? nint((*ids)(first_id + i - 1)) : fixed_id; }
};

RoutinePlan plan_routines(std::int32_t kind, std::int32_t routine_override,
                          const OptimiserSettings& settings) {
  RoutinePlan plan;
  if (kind == kObjectiveDecisionValue) {
    plan.count = nint(settings.SolverOptions(2));
    plan.ids = &settings.SolverOptions;
    plan.first_id = 3;
  } else if (kind == kObjectiveEstimationLoss) {
    const bool estimation = settings.instance.estimation_routine_choice;
    plan.count = nint(settings.EstimationOptions(7));
    if (plan.count > kMaxEstimationRoutines) {
      settings.console.line("maximum number of iterative search routines = 3");
      settings.console.line(estimation ? "this maximum imposed on parameter estations"
                                       : "this maximum imposed on parameter estimations");
      // A request for 5 routines prints both lines and then runs 3; the search goes on rather than
      // stopping.
      plan.count = kMaxEstimationRoutines;
    }
    if (estimation) {
      // One id serves all passes here, so a count of 3 repeats the same routine from its own last
      // point.
      plan.fixed_id = routine_override > 0 ? routine_override : nint(settings.SolverOptions(9));
    } else {
      plan.ids = &settings.EstimationOptions;
      plan.first_id = 8;
    }
  } else if (kind == kObjectiveRosenbrock && settings.instance.estimation_routine_choice) {
    // This branch ignores routine_override, unlike the fallback below.
    plan.fixed_id = nint(settings.EstimationOptions(8));
  } else {
    plan.fixed_id =
        routine_override >= 1 ? routine_override : nint(settings.SolverOptions(9));
  }
  return plan;
}

}  // namespace

void FN_MINIMISE(std::int32_t n, Vec1<double>& lower, Vec1<double>& upper, Vec1<double>& x,
                 double& f, std::int32_t routine_override, const Objective& objective,
                 const OptimiserSettings& settings, std::int32_t& status,
                 OptimiserWorkspace& work) {
  // Checked before the workspace is sized or anything copied, since the copies below read elements
  // 1 to n of each vector. Longer vectors are accepted.
  if (n < 1 || lower.size() < n || upper.size() < n || x.size() < n)
    internal_error("optimiser given fewer choice values or bounds than its number of choices");
  work.size_for(n);
  copy_point(n, lower, work.lower);
  copy_point(n, upper, work.upper);
  copy_point(n, x, work.point);

  const ObjectiveTable table = settings.instance.serves_sum_of_squares
                                  ? ObjectiveTable::kLifeCycleSolution
                                  : ObjectiveTable::kEstimation;
  auto value_at = [n, &objective, table](const Vec1<double>& point) {
    return FN_OBJECTIVE(n, point, objective, table);
  };
  const SearchContext context{ObjectiveRef(value_at), settings.console,
                              settings.instance.search};

  const RoutinePlan plan = plan_routines(objective.kind, routine_override, settings);
  // Also taken for a negative count. Returning here skips the copies back, so x, the bounds and
  // status stay as the caller gave them.
  if (plan.count < 1) {
    // Nothing searches: the minimum is the value at the start point, never
    // what the caller's variable held before.
    if (settings.instance.values_start_when_idle) f = value_at(work.point);
    return;
  }
  for (int i = 1; i <= plan.count; ++i) {
    // Ids are looked up pass by pass, so an unknown id in the second place stops the run after the
    // first routine has finished and its point has reached x.
    const std::int32_t id = plan.id(i);
    if (id == kRoutineLineOrDirectionSet && n == 1)
      BRENT(n, work.lower, work.upper, work.point, f, context, status, work.line);
    else if (id == kRoutineLineOrDirectionSet)
      POWELL(n, work.lower, work.upper, work.point, f, context, status, work.direction_set);
    else if (id == kRoutineSimplex)
      SIMPLEX_SEARCH(n, work.lower, work.upper, work.point, f, context, status, work.simplex);
    else
      fatal_stop({"optimisation routine not recognised - please contact TOVEK for support"});
    // The next routine starts here; after BRENT the bounds are its bracket.
    copy_point(n, work.point, x);
    // The working bounds are not reset between passes: with n = 1, a second BRENT pass starts from
    // the bracket the first one left, and the caller's bounds are narrowed as well. A caller that
    // needs its original box must keep a copy.
    copy_point(n, work.lower, lower);
    copy_point(n, work.upper, upper);
  }
}

void FN_MINIMISE(std::int32_t n, Vec1<double>& lower, Vec1<double>& upper, Vec1<double>& x,
                 double& f, std::int32_t routine_override, const Objective& objective,
                 const OptimiserSettings& settings, std::int32_t& status) {
  // Sized anew on every call and freed on return; repeated calls are better served by the overload
  // that takes a workspace.
  OptimiserWorkspace work;
  FN_MINIMISE(n, lower, upper, x, f, routine_override, objective, settings, status, work);
}
