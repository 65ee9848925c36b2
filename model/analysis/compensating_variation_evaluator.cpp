#include "analysis/compensating_variation_evaluator.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/grid/grid_queries.h"
#include "decisions/solution/slice_files.h"
#include "numerics/grid_lookup_unit.h"
#include "numerics/health_pairs.h"

namespace {

using V = SolutionVector;

// The search tolerance at the current point b: relative, 2e-7 x |b|, with a
// floor of 2e-7 of one unit of resources, so that a root at or near 0 ends.
constexpr double kRelativeTolerance = 2e-07;
constexpr double kToleranceFloor = kRelativeTolerance * 1.0;
// The own resources reach the target when the value there equals it to
// within round-off. Under the policy that gave the target the value at the
// own resources is the target up to a few units in its last place: a text
// slice file holds 16 significant digits of the value function that the
// simulation interpolated in memory, and the unit's state is rebuilt from
// the stored population. Then no change of wealth is needed, and no search
// is made: started from a zero at the own resources, the search can settle
// on any other point of the same value, where the value is flat in
// resources (within a ten-thousandth of a wealth step of the lower bound,
// where resources are put on the bound).
constexpr double kValueRoundOff = 1e-12;
// Every fourth step at the latest is a bisection, so the bracket halves at
// least every four steps: 1000 steps reach any tolerance from any bracket of
// finite reals. More means the values are not those of a function.
constexpr int kIterationCap = 1000;

// A real as the messages show it.
std::string real_text(double x) { return format("%.10g", x); }

double tolerance(double b) { return std::max(kRelativeTolerance * std::fabs(b), kToleranceFloor); }

int slice_count(const Job& job) { return nint(job.options.GridOptions(6)); }

std::int64_t points_over(const Job& job, int first_period, int last_period) {
  std::int64_t points = 0;
  for (int q = first_period; q <= last_period; ++q) points += job.state_grid.points_per_age(q);
  return points;
}

void read_slice(Job& job, const SliceSpan& span, CompensatingVariationWork& work) {
  const GridFileForm form = grid_file_form(job.options);
  const auto file = slice_file_path(job.run.grids_directory, span.slice, form);
  const std::int64_t O = points_over(job, span.first_period, span.last_period);
  job.grid_solution.release(V::kValue);
  work.held_slice = 0;
  Vec1<double>& values = job.grid_solution.vector(V::kValue);
  values.resize(O);
  job.grid_solution.exists[vector_number(V::kValue) - 1] = true;
  // The file holds the value vector first; only that vector is read, and a
  // longer file (the decision vectors after it) is accepted.
  const SliceReadOutcome read =
      read_slice_vectors(file, form, job.grid_solution, job.state_grid.grid_axes,
                         vector_number(V::kValue));
  const std::string path = trim_right(file.string());
  if (!read.opened)
    fatal_stop({form == GridFileForm::kText ? "problem opening grids file (3)"
                                            : "problem opening grids file (4)",
                path});
  if (read.status > 0) fatal_stop({"Error in reading grid results 15 - check code", path});
  if (read.status < 0)
    fatal_stop({"Insufficient data in grid results 15",
                format("%s: expected %lld values of the value function", path.c_str(),
                       static_cast<long long>(O))});
  work.held_slice = span.slice;
}

void release_slice(Job& job, CompensatingVariationWork& work) {
  job.grid_solution.release(V::kValue);
  work.held_slice = 0;
}

int active_dimensions(const StateGrid& grid, int period) {
  int count = 0;
  for (int d = 1; d <= grid.dimension_count(); ++d)
    if (grid.grid_axes(period, 1, d) > 0.1) ++count;
  return count;
}

// f(w): the interpolated value at the state with resources w, less the target.
class ValueGap {
 public:
  ValueGap(Job& job, int n, int period, double target, double* state, int unit,
           CompensatingVariationWork& work)
      : job_(job), n_(n), period_(period), target_(target), state_(state), unit_(unit), work_(work) {
    age_ = period + nint(job.options.ModelOptions(6)) - 1;
    std::int32_t second = 0;
    get_policy_switch_flags(job, age_, annuity_flag_, second);
    method_ = nint(job.options.SolverOptions(1));
    const SliceSpan span = slice_of_period(job, period);
    offset_ = points_over(job, span.first_period, period - 1);
    points_ = job.state_grid.points_per_age(period);
  }

  double operator()(double w) {
    state_[0] = w;
    double value = 0.0;
    const double* values = job_.grid_solution.vector(V::kValue).data() + offset_;
    INT_DISGRID(values, static_cast<int>(points_), n_, work_.axes.data(), 1, state_, 1, &value,
                age_, 1, annuity_flag_, std::optional<InterpolationMethod>(method_), work_.lookup,
                work_.scratch);
    const double gap = value - target_;
    if (std::isnan(gap))
      fatal_stop({format("the compensating variation of unit %d at period %d (age %d) meets a "
                         "value that is not a number",
                         unit_, period_, age_),
                  format("at state entry 1 (resources) = %s: interpolated value %s, target (the "
                         "unit's value in the base population) %s",
                         real_text(w).c_str(), real_text(value).c_str(),
                         real_text(target_).c_str()),
                  "expected numbers in the slice file of the period and in the base population's Val"});
    return gap;
  }
  int unit() const { return unit_; }
  int period() const { return period_; }

 private:
  Job& job_;
  int n_, period_;
  double target_;
  double* state_;
  int unit_;
  CompensatingVariationWork& work_;
  int age_ = 0;
  std::int32_t annuity_flag_ = 0;
  InterpolationMethod method_ = 0;
  std::int64_t offset_ = 0, points_ = 0;
};

// The zero of f on the bracket [b, c] (f(b) and f(c) of opposite signs or
// zero), with the third point a, by the bracketing iteration of Bus and
// Dekker: secant steps, an inverse quadratic step through three earlier
// points after three steps that kept the counterpoint, a bisection after it;
// then the point on the final bracket by linear interpolation, or an end
// point where the value jumps across a bracket narrower than the tolerance.
double search_bracket(ValueGap& f, double a, double fa, double b, double fb, double c, double fc,
                      double w0, double L, double U) {
  double d = a, fd = fa;
  double tol = tolerance(b);
  double m = 0.5 * (b + c);
  if (std::fabs(m - b) > tol) {
    int v = 1;
    double step = m - b;
    for (int iteration = 1;; ++iteration) {
      if (iteration > kIterationCap)
        fatal_stop({format("the compensating variation of unit %d at period %d finds no root of "
                           "resources (state entry 1) in %d steps",
                           f.unit(), f.period(), kIterationCap),
                    format("last bracket %s to %s", real_text(b).c_str(),
                           real_text(c).c_str())});
      d = a;
      fd = fa;
      a = b;
      fa = fb;
      b += step;
      fb = f(b);
      if ((fc >= 0.0 && fb >= 0.0) || (fc < 0.0 && fb <= 0.0)) {
        c = a;
        fc = fa;
        if (v == 1) v = 2;
      } else {
        v = v == 4 ? 1 : v + 1;
      }
      m = 0.5 * (b + c);
      double mb = m - b;
      tol = tolerance(b);
      if (std::fabs(mb) <= tol) break;
      if (v == 1) {
        step = mb;
        continue;
      }
      if (std::fabs(fb) > std::fabs(fc)) {
        if (a != c) {
          d = a;
          fd = fa;
        }
        a = b;
        fa = fb;
        b = c;
        fb = fc;
        c = a;
        fc = fa;
        mb = m - b;
      }
      const double t = mb > 0.0 ? tol : (mb < 0.0 ? -tol : 0.0);
      double p1 = (b - a) * fb;
      double q;
      if (v <= 3) {
        q = fa - fb;
      } else {
        const double fdb = (fd - fb) / (d - b);
        const double fda = (fd - fa) / (d - a);
        p1 *= fda;
        q = fdb * fa - fda * fb;
      }
      if (p1 < 0.0) {
        p1 = -p1;
        q = -q;
      }
      if (p1 == 0.0 || p1 <= q * t) {
        step = t;
      } else if (p1 < mb * q) {
        step = p1 / q;
      } else {
        step = mb;
        v = 1;
      }
    }
  }

  const double weight = std::fabs(fb) + std::fabs(fc);
  double r;
  if (weight == 0.0) r = std::fabs(c - w0) > std::fabs(b - w0) ? b : c;
  else r = b + (c - b) * std::fabs(fb) / weight;
  if (std::fabs(c - b) > tol || std::fabs(fc - fb) <= 250.0 * tol) return r;

  // A bracket within the tolerance across which the value jumps: an end
  // point, which at a bound of the range must lie on the target's side.
  const bool e_is_c = std::fabs(fb) > std::fabs(fc);
  const double e = e_is_c ? c : b, fe = e_is_c ? fc : fb;
  const double o = e_is_c ? b : c, fo = e_is_c ? fb : fc;
  if (std::fabs(e - U) < tol) {
    if (fe >= 0.0) return e;
    if (fo >= 0.0) return o;
    fatal_stop({"problem in finding acceptable root"});
  }
  if (std::fabs(e - L) < tol) {
    if (fe <= 0.0) return e;
    if (fo <= 0.0) return o;
    fatal_stop({"problem in finding acceptable root"});
  }
  return e;
}

}  // namespace

SliceSpan slice_of_period(const Job& job, int period) {
  const int S = slice_count(job);
  const int age_count = job.settings.age_count;
  const int M = static_cast<int>(std::trunc(age_count / job.options.GridOptions(6)));
  if (S < 1 || M < 1)
    fatal_stop({format("the solved grids of %d ages cannot be read in %s slices (GridOptions "
                       "element 6)",
                       age_count, real_text(job.options.GridOptions(6)).c_str()),
                "expected at least one slice and no more slices than ages"});
  const int s = std::min(static_cast<int>(std::floor((period - 0.1) / M)) + 1, S);
  return {s, (s - 1) * M + 1, s == S ? age_count : s * M};
}

void evaluate_compensating_variation(Job& job, int n, int period, double target, double& cv,
                                     const CompensatingVariationCall& call, int& slice_held,
                                     double* state, int unit, CompensatingVariationWork& work) {
  if (call.skip == 0) {
    if (!job.state_grid.built() || period < 1 || period > job.state_grid.age_count())
      internal_error(format("the compensating variation of unit %d at period %d needs the state "
                            "grid of that period",
                            unit, period));
    const SliceSpan span = slice_of_period(job, period);
    if (call.first_call == 1) work.lookup = grid_lookup_settings(job);
    if (call.first_call == 1 || (period == span.first_period && slice_held == 0) ||
        work.held_slice != span.slice) {
      slice_held = 1;
      read_slice(job, span, work);
    }
    const int active = active_dimensions(job.state_grid, period);
    if (active != n)
      fatal_stop({"problem in evaluation of x_exp for CV analysis",
                  format("unit %d at period %d: %d state entries, %d active grid dimensions", unit,
                         period, n, active)});
    const int D = job.state_grid.dimension_count();
    work.axes.assign(static_cast<std::size_t>(std::max(D, 1)), GridAxisRecord{});
    collect_active_grid_dimensions(job.state_grid, D, work.axes.data(), period);

    double U = job.state_grid.grid_axes(period, 3, 1);
    if (job.options.GridOptions(2) > 0.1) U = std::exp(U) - job.options.GridOptions(4);
    const double L = job.options.schedules.column11(period);
    const double w0 = state[0];

    ValueGap f(job, n, period, target, state, unit, work);
    const double f0 = f(w0), fL = f(L), fU = f(U);
    double r;
    work.outcome = CompensatingVariationOutcome::kRoot;
    if (std::fabs(f0) <= kValueRoundOff * std::fabs(target)) {
      r = w0;
    } else if (f0 * fU <= 0.0) {
      r = search_bracket(f, L, fL, w0, f0, U, fU, w0, L, U);
    } else if (f0 * fL <= 0.0) {
      r = search_bracket(f, U, fU, w0, f0, L, fL, w0, L, U);
    } else {
      // No sign change on the range: the point nearest to the target among
      // the own resources and the two ends, ties keeping the earlier.
      r = w0;
      double fr = f0;
      work.outcome = CompensatingVariationOutcome::kCutAtOwnResources;
      if (std::fabs(fr) > std::fabs(fL)) {
        r = L;
        fr = fL;
        work.outcome = CompensatingVariationOutcome::kCutAtLowerBound;
      }
      if (std::fabs(fr) > std::fabs(fU)) {
        r = U;
        work.outcome = CompensatingVariationOutcome::kCutAtUpperBound;
      }
    }
    cv = 52.0 * (r - w0);
  }
  if (call.release == 1 || call.skip == 1) release_slice(job, work);
}
