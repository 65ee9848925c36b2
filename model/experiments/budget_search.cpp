#include "experiments/budget_search.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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

// How the search ended: only a narrowed bracket over which the budget change
// moves as the trials around it would have it is a budget-neutral factor.
enum class SearchEnd { kZero, kNoBracket, kWideBracket, kJump };

struct SearchResult {
  double factor = 0, value_function = 0;
  SearchEnd end = SearchEnd::kZero;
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
    trials_.push_back(p);
    if (!reported_against_order_ && !monotone_text().empty()) {
      reported_against_order_ = true;
      note(monotone_text());
    }
    return p;
  }

  // "" while the trials' budget changes move in one direction as the factor
  // rises; otherwise a line naming a rising and a falling pair of
  // neighbouring trials. A zero found then need not be the only one, nor
  // the one the analyst looks for.
  std::string monotone_text() const {
    std::vector<BudgetSearchPoint> by_factor = trials_;
    std::stable_sort(by_factor.begin(), by_factor.end(),
                     [](const BudgetSearchPoint& p, const BudgetSearchPoint& q) { return p.x < q.x; });
    const BudgetSearchPoint *rise = nullptr, *fall = nullptr;
    for (std::size_t k = 1; k < by_factor.size(); ++k) {
      const BudgetSearchPoint& p = by_factor[k - 1];
      const BudgetSearchPoint& q = by_factor[k];
      if (!(q.x > p.x)) continue;
      if (q.fx > p.fx && !rise) rise = &by_factor[k - 1];
      if (q.fx < p.fx && !fall) fall = &by_factor[k - 1];
    }
    if (!rise || !fall) return "";
    auto step = [](const BudgetSearchPoint& p, const BudgetSearchPoint& q) {
      return change_text(p.fx) + " at " + factor_text(p.x) + " to " + change_text(q.fx) + " at " +
             factor_text(q.x);
    };
    return " the budget change is not monotone in the factor: it rises from" + step(rise[0], rise[1]) +
           " and falls from" + step(fall[0], fall[1]);
  }

  // The lines that close the search ahead of its result record: what makes
  // the result doubtful, or why there is none.
  std::vector<std::string> closing_notes() const {
    std::vector<std::string> lines;
    if (!monotone_text().empty()) lines.push_back(monotone_text());
    if (!end_text_.empty()) lines.push_back(end_text_);
    return lines;
  }

  SearchResult run(double lower_factor, double upper_factor) {
    BudgetSearchPoint lower = trial(lower_factor);
    reuse_population_from_now_on(job_);
    BudgetSearchPoint upper = trial(upper_factor);
    for (int moves = 0; lower.fx * upper.fx > 0; ++moves) {
      if (moves == limits_.bracketing_moves) {
        end_text_ = " no bracket of a zero of the budget change was found in " +
                    std::to_string(moves) + " moves: " + pair_text(lower, upper);
        note(end_text_);
        const BudgetSearchPoint& nearer =
            std::fabs(lower.fx) <= std::fabs(upper.fx) ? lower : upper;
        return {nearer.x, nearer.value_function, SearchEnd::kNoBracket};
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
    end_text_ = " no bracket of a zero of the budget change was found: " + pair_text(lower, upper) +
                " (expected the budget change to rise with the factor)";
    note(end_text_);
    return {before.x, before.value_function, SearchEnd::kNoBracket};
  }

  // The bracket [b, c] narrowed until half of it is within the tolerance of
  // b; the first refinement trial lies at its midpoint.
  SearchResult refine(const BudgetSearchPoint& b, const BudgetSearchPoint& c) {
    const double m = (b.x + c.x) / 2 - b.x;
    auto tolerance = [this](const BudgetSearchPoint& p) { return tolerance_at(p); };
    if (std::fabs(m) <= tolerance(b)) return midpoint(b, c);
    const auto end = bracketed_zero_points([this](double x) { return trial(x); }, b, c, m,
                                           tolerance, limits_.refinement_trials);
    SearchResult result = midpoint(end.b, end.c);
    if (!end.converged) {
      end_text_ = " the bracket of the zero of the budget change did not narrow to the tolerance in " +
                  std::to_string(limits_.refinement_trials) + " trials: " + pair_text(end.b, end.c);
      note(end_text_);
      result.end = SearchEnd::kWideBracket;
    } else if (jumps_across(end.b, end.c)) {
      // Six decimals: the two factors are within the tolerance of each other.
      auto fine = [](double x) { return experiment_number_field(x, 6, 9, 2); };
      end_text_ = " the budget change jumps between the last two trials, factors " + fine(end.b.x) +
                  " and " + fine(end.c.x) + " give budget changes " + change_text(end.b.fx) +
                  " and " + change_text(end.c.fx) + ": no budget-neutral factor lies between them";
      note(end_text_);
      result.end = SearchEnd::kJump;
    }
    return result;
  }

  // A narrowed bracket whose ends differ by far more than the trials' overall
  // slope gives over its width holds a step of the budget change, not a
  // zero: the change is not near 0 on either side.
  bool jumps_across(const BudgetSearchPoint& b, const BudgetSearchPoint& c) const {
    const auto [lo, hi] = std::minmax_element(
        trials_.begin(), trials_.end(),
        [](const BudgetSearchPoint& p, const BudgetSearchPoint& q) { return p.x < q.x; });
    const double span = hi->x - lo->x;
    const double slope = span > 0 ? std::fabs(hi->fx - lo->fx) / span : 0.0;
    const double step = std::fabs(c.fx - b.fx);
    return step > kJumpFloor && step > kJumpRatio * slope * std::fabs(c.x - b.x);
  }

  // A step of more than a hundredth of the measure's money unit, and more
  // than a hundred times the overall slope across the bracket.
  static constexpr double kJumpFloor = 0.01;
  static constexpr double kJumpRatio = 100.0;

  Job& job_;
  const BudgetSearchServices& services_;
  const BudgetSearchLimits& limits_;
  double baseline_;
  double r_;
  std::vector<BudgetSearchPoint> trials_;
  bool reported_against_order_ = false;
  std::string end_text_;  // why the search ended without a zero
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

std::string result_fields(const SearchResult& result, double total_minutes) {
  return factor_text(result.factor) + " value function: " +
         format_timing_number(result.value_function) +
         " time: " + experiment_number_field(total_minutes, 1, 7, 1) + " mins.";
}

// The closing records. A search that found no zero says so in both, so that
// its last lines cannot be read as a budget-neutral factor.
void print_closing(Console& console, const SearchResult& result, double total_minutes,
                   const std::vector<std::string>& notes) {
  for (const std::string& line : notes) console.line(line);
  if (result.end == SearchEnd::kZero) {
    console.line(" adjustment factor: " + result_fields(result, total_minutes));
    console.line(" budget search complete");
  } else {
    console.line(" no budget-neutral adjustment factor found; factor left: " +
                 result_fields(result, total_minutes));
    console.line(" budget search ended without a result");
  }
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

  start_budget_stats_file(job.run.job_directory);

  const bool created_innovations = !job.innovations.allocated;
  if (created_innovations) services.init_innovations(job);

  const double start =
      args.factor ? *args.factor : o.PolicyParameters(adjustment_instrument_element(o));
  const double lower = args.lower ? *args.lower : start - 0.1;
  const double upper = args.upper ? *args.upper : start + 0.1;
  const double tolerance = args.tolerance ? *args.tolerance : 0.0001;
  BudgetSearch search(job, services, limits, baseline, tolerance);
  if (!instrument_counted_by_measure(o)) job.console().line(no_direct_effect_text(o));
  const SearchResult result = search.run(lower, upper);
  std::vector<std::string> notes = search.closing_notes();
  if (!instrument_counted_by_measure(o)) notes.insert(notes.begin(), no_direct_effect_text(o));

  if (args.factor) *args.factor = result.factor;
  if (args.value_function) *args.value_function = result.value_function;
  RunStopwatch& stopwatch = job.run.stopwatch;
  lap_run_stopwatch(stopwatch);
  set_run_stopwatch_mark(stopwatch);
  print_closing(job.console(), result, stopwatch.total_minutes, notes);

  restore_trial_settings(job, before);
  if (created_innovations) {
    services.save_and_release_innovations(job);
    services.release_population(job);
  }
}
