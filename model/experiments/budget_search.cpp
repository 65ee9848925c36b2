#include "experiments/budget_search.h"

#include <cmath>
#include <string>

#include "core/fatal.h"
#include "experiments/baseline_fiscal_aggregates.h"
#include "experiments/budget_trial.h"
#include "experiments/trial_settings.h"
#include "innovations/innovations.h"
#include "numerics/bracketed_zero.h"
#include "population/population_store.h"

namespace {

constexpr double kBracketMove = 0.05;

// A trial: the factor x, the budget change fx and the value function.
struct BudgetSearchPoint {
  double x = 0, fx = 0, value_function = 0;
};

struct SearchResult {
  double factor = 0, value_function = 0;
};

std::string factor_text(double x) { return experiment_number_field(x, 4, 7, 2); }
std::string change_text(double x) { return experiment_number_field(x, 2, 9, 2); }

std::string pair_text(const BudgetSearchPoint& p, const BudgetSearchPoint& q) {
  return "factors " + factor_text(p.x) + " and " + factor_text(q.x) + " give budget changes " +
         change_text(p.fx) + " and " + change_text(q.fx);
}

SearchResult midpoint(const BudgetSearchPoint& b, const BudgetSearchPoint& c) {
  return {(b.x + c.x) / 2, (b.value_function + c.value_function) / 2};
}

bool rounds_to_missing(double x) { return x > -999.5 && x <= -998.5; }

class BudgetSearch {
 public:
  BudgetSearch(Job& job, const BudgetSearchServices& services, const BudgetSearchLimits& limits,
               double baseline, double tolerance)
      : job_(job), services_(services), limits_(limits), baseline_(baseline), r_(tolerance) {}

  BudgetSearchPoint trial(double factor) {
    BudgetSearchPoint p;
    p.x = factor;
    services_.trial(job_, baseline_, factor, p.fx, p.value_function);
    return p;
  }

  SearchResult run(double lower_factor, double upper_factor) {
    BudgetSearchPoint lower = trial(lower_factor);
    reuse_population_from_now_on(job_);
    BudgetSearchPoint upper = trial(upper_factor);
    for (int moves = 0; lower.fx * upper.fx > 0; ++moves) {
      if (moves == limits_.bracketing_moves) {
        note(" no bracket of a zero of the budget change was found in " + std::to_string(moves) +
             " moves: " + pair_text(lower, upper));
        const BudgetSearchPoint& nearer =
            std::fabs(lower.fx) <= std::fabs(upper.fx) ? lower : upper;
        return {nearer.x, nearer.value_function};
      }
      if (lower.fx < 0) {
        const BudgetSearchPoint before = upper;
        lower = upper;
        upper = trial(before.x + kBracketMove);
        if (!(lower.fx < upper.fx)) return no_rising_bracket(lower, upper, before);
      } else {
        const BudgetSearchPoint before = lower;
        upper = lower;
        lower = trial(before.x - kBracketMove);
        if (!(lower.fx < upper.fx)) return no_rising_bracket(lower, upper, before);
      }
    }
    return refine(lower, upper);
  }

 private:
  double tolerance_at(const BudgetSearchPoint& b) const {
    return std::max(2 * r_ * std::fabs(b.x), limits_.absolute_tolerance);
  }
  void note(const std::string& line) { job_.console().line(line); }

  SearchResult no_rising_bracket(const BudgetSearchPoint& lower, const BudgetSearchPoint& upper,
                                 const BudgetSearchPoint& before) {
    note(" no bracket of a zero of the budget change was found: " + pair_text(lower, upper) +
         " (expected the budget change to rise with the factor)");
    return {before.x, before.value_function};
  }

  // The bracket [b, c] narrowed until half of it is within the tolerance of
  // b; the first refinement trial lies at its midpoint.
  SearchResult refine(const BudgetSearchPoint& b, const BudgetSearchPoint& c) {
    const double m = (b.x + c.x) / 2 - b.x;
    auto tolerance = [this](const BudgetSearchPoint& p) { return tolerance_at(p); };
    if (std::fabs(m) <= tolerance(b)) return midpoint(b, c);
    const auto end = bracketed_zero_points([this](double x) { return trial(x); }, b, c, m,
                                           tolerance, limits_.refinement_trials);
    if (!end.converged)
      note(" the bracket of the zero of the budget change did not narrow to the tolerance in " +
           std::to_string(limits_.refinement_trials) + " trials: " + pair_text(end.b, end.c));
    return midpoint(end.b, end.c);
  }

  Job& job_;
  const BudgetSearchServices& services_;
  const BudgetSearchLimits& limits_;
  double baseline_;
  double r_;
};

BudgetSearchServices completed(const BudgetSearchServices& given) {
  BudgetSearchServices s = given;
  const BudgetSearchServices own = model_budget_search_services();
  if (!s.trial) s.trial = own.trial;
  if (!s.read_baseline) s.read_baseline = own.read_baseline;
  if (!s.init_innovations) s.init_innovations = own.init_innovations;
  if (!s.save_and_release_innovations)
    s.save_and_release_innovations = own.save_and_release_innovations;
  if (!s.release_population) s.release_population = own.release_population;
  return s;
}

std::string result_line(const SearchResult& result, double total_minutes) {
  return " adjustment factor: " + factor_text(result.factor) +
         " value function: " + format_timing_number(result.value_function) +
         " time: " + experiment_number_field(total_minutes, 1, 7, 1) + " mins.";
}

}  // namespace

BudgetSearchServices model_budget_search_services(const ExperimentTrialSteps& steps) {
  BudgetSearchServices s;
  s.trial = [steps](Job& job, double baseline, double factor, double& change, double& value) {
    evaluate_budget_trial(job, baseline, factor, change, value, steps);
  };
  s.read_baseline = read_baseline_fiscal_aggregates;
  s.init_innovations = init_simulation_innovations;
  s.save_and_release_innovations = [](Job& job) {
    save_and_release_innovations(job, job.settings.population_size);
  };
  s.release_population = deallocate_population_characteristics;
  return s;
}

void budget_search(Job& job) { budget_search(job, BudgetSearchArguments{}); }

void budget_search(Job& job, const BudgetSearchArguments& args, const BudgetSearchServices& given,
                   const BudgetSearchLimits& limits) {
  const BudgetSearchServices services = completed(given);
  JobOptions& o = job.options;
  if (args.value_function && o.ModelOptions(72) > 0.5)
    fatal_stop({"call to report value function from budget_search",
                "this facility has not been programmed-up properly"});

  double baseline = 0;
  if (args.baseline && !rounds_to_missing(*args.baseline)) {
    baseline = *args.baseline;
  } else {
    services.read_baseline(job, baseline);
    if (args.baseline) *args.baseline = baseline;
  }

  const TrialSettings before = current_trial_settings(job);
  keep_solution_and_population(job);
  make_trials_quiet(job);

  const bool created_innovations = !job.innovations.allocated;
  if (created_innovations) services.init_innovations(job);

  const double start =
      args.factor ? *args.factor : o.PolicyParameters(adjustment_instrument_element(o));
  const double lower = args.lower ? *args.lower : start - 0.1;
  const double upper = args.upper ? *args.upper : start + 0.1;
  const double tolerance = args.tolerance ? *args.tolerance : 0.0001;
  BudgetSearch search(job, services, limits, baseline, tolerance);
  const SearchResult result = search.run(lower, upper);

  if (args.factor) *args.factor = result.factor;
  if (args.value_function) *args.value_function = result.value_function;
  RunStopwatch& stopwatch = job.run.stopwatch;
  lap_run_stopwatch(stopwatch);
  set_run_stopwatch_mark(stopwatch);
  job.console().line(result_line(result, stopwatch.total_minutes));
  job.console().line(" budget search complete");

  restore_trial_settings(job, before);
  if (created_innovations) {
    services.save_and_release_innovations(job);
    services.release_population(job);
  }
}
