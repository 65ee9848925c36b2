/*
 * Minimises an objective over a box by moving a simplex of n + 1 points. Vertices and values are
 * kept sorted together, best first, so the first slot holds the answer and the last the point to
 * replace. Each iteration tries points on the line through the worst vertex and the centroid of
 * the others, then swaps one in or shrinks the simplex. The ranking must follow every such change,
 * because the convergence tests and the next step rely on the order.
 */
#include "decisions/optimiser/simplex_search.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "numerics/ranking.h"

namespace {

constexpr double kTolerance = 1.4901161193847656e-8;  // 2^-26
constexpr double kStartStep = 1.05;
constexpr double kStartFromZero = 0.00025;

// A t that is not a number becomes the lower bound, since std::max keeps its first argument when
// the comparison fails.
double clip(double t, double lower, double upper) { return std::min(upper, std::max(lower, t)); }

// trial := clip(centroid_weight c + worst_weight w)
void trial_point(std::int32_t n, double centroid_weight, const Vec1<double>& centroid,
                 double worst_weight, const Vec1<double>& worst, const Vec1<double>& lower,
                 const Vec1<double>& upper, Vec1<double>& trial) {
  for (std::int32_t k = 1; k <= n; ++k)
    trial(k) = clip(centroid_weight * centroid(k) + worst_weight * worst(k), lower(k), upper(k));
}

// Orders the vertices by value, equal values keeping their order.
void rank_vertices(std::int32_t n, SimplexWorkspace& work) {
  // rank(j) is the old position of the vertex that belongs at j: values (3, 1, 2) give ranks (2,
  // 3, 1). Each old slot is taken once, so swapping moves the vectors without copying their
  // elements.
  rank_real_vector(work.value, work.rank);
  for (std::int32_t j = 1; j <= n + 1; ++j) {
    std::swap(work.reordered[static_cast<std::size_t>(j - 1)],
              work.vertex[static_cast<std::size_t>(work.rank(j) - 1)]);
    work.reordered_value(j) = work.value(work.rank(j));
  }
  std::swap(work.vertex, work.reordered);
  std::swap(work.value, work.reordered_value);
}

// The negated test makes a difference that is not a number count as not converged.
bool values_converged(std::int32_t n, const SimplexWorkspace& work) {
  for (std::int32_t j = 2; j <= n + 1; ++j)
    if (!(std::abs(work.value(j) - work.value(1)) <= kTolerance)) return false;
  return true;
}

bool vertices_converged(std::int32_t n, const SimplexWorkspace& work) {
  const Vec1<double>& best = work.vertex[0];
  for (std::int32_t j = 2; j <= n + 1; ++j) {
    const Vec1<double>& v = work.vertex[static_cast<std::size_t>(j - 1)];
    for (std::int32_t k = 1; k <= n; ++k)
      if (!(std::abs(v(k) - best(k)) <= kTolerance)) return false;
  }
  return true;
}

}  // namespace

void SIMPLEX_SEARCH(std::int32_t n, const Vec1<double>& lower, const Vec1<double>& upper,
                    Vec1<double>& x, double& f, const SearchContext& context,
                    std::int32_t& status, SimplexWorkspace& work) {
  work.size_for(n);
  const ObjectiveRef& objective = context.objective;
  const std::int64_t budget = 200 * static_cast<std::int64_t>(n);
  auto vertex = [&work](std::int32_t j) -> Vec1<double>& {
    return work.vertex[static_cast<std::size_t>(j - 1)];
  };

  // Initial simplex: the start point (not clipped) and one step along each
  // coordinate, clipped in that coordinate only.
  for (std::int32_t k = 1; k <= n; ++k) vertex(1)(k) = x(k);
  work.value(1) = objective(vertex(1));
  for (std::int32_t k = 1; k <= n; ++k) {
    Vec1<double>& v = vertex(k + 1);
    for (std::int32_t i = 1; i <= n; ++i) v(i) = x(i);
    // A start of -1.2 steps to -1.26. Zero needs its own step, as scaling would leave it at zero.
    const double stepped = x(k) == 0.0 ? kStartFromZero : kStartStep * x(k);
    v(k) = clip(stepped, lower(k), upper(k));
    work.value(k + 1) = objective(v);
  }
  std::int64_t evaluations = n + 1;
  rank_vertices(n, work);
  bool converged = values_converged(n, work) || vertices_converged(n, work);
  std::int64_t iterations = 1;

  const double inverse_n = 1.0 / n;
  // The budget is checked only between iterations, so one that begins just below it still finishes
  // its contraction and shrink.
  while (evaluations < budget) {
    if (iterations >= budget || converged) break;
    Vec1<double>& worst = vertex(n + 1);
    for (std::int32_t k = 1; k <= n; ++k) {
      double sum = 0.0;
      // The sum stops at n, leaving out the worst vertex in slot n + 1.
      for (std::int32_t j = 1; j <= n; ++j) sum += vertex(j)(k) * inverse_n;
      work.centroid(k) = sum;
    }
    // With one variable, best 1 and worst 1.05, the reflection is 2 - 1.05 = 0.95 and the
    // expansion 3 - 2.1 = 0.9.
    trial_point(n, 2.0, work.centroid, -1.0, worst, lower, upper, work.reflected);
    const double f_reflected = objective(work.reflected);
    ++evaluations;
    bool shrink = false;
    if (f_reflected < work.value(1)) {
      trial_point(n, 3.0, work.centroid, -2.0, worst, lower, upper, work.expanded);
      const double f_expanded = objective(work.expanded);
      ++evaluations;
      if (f_expanded < f_reflected) {
        // worst refers to the last slot itself, so the swap puts the trial into the simplex and
        // leaves the old vertex as scratch for a later trial to overwrite.
        std::swap(worst, work.expanded);
        work.value(n + 1) = f_expanded;
      } else {
        std::swap(worst, work.reflected);
        work.value(n + 1) = f_reflected;
      }
    } else if (f_reflected < work.value(n)) {
      // Reached only when n is at least 2: with one variable the second-worst vertex is also the
      // best, which the first test has covered.
      std::swap(worst, work.reflected);
      work.value(n + 1) = f_reflected;
    } else if (f_reflected < work.value(n + 1)) {
      // Outside contraction, on the reflected side: centroid 1 and worst 1.05 give 0.975.
      trial_point(n, 1.5, work.centroid, -0.5, worst, lower, upper, work.contracted);
      const double f_contracted = objective(work.contracted);
      ++evaluations;
      if (f_contracted <= f_reflected) {
        std::swap(worst, work.contracted);
        work.value(n + 1) = f_contracted;
      } else {
        shrink = true;
      }
    } else {
      // Inside contraction, halfway between centroid and worst: 1 and 1.05 give 1.025.
      trial_point(n, 0.5, work.centroid, 0.5, worst, lower, upper, work.contracted);
      const double f_contracted = objective(work.contracted);
      ++evaluations;
      if (f_contracted < work.value(n + 1)) {
        std::swap(worst, work.contracted);
        work.value(n + 1) = f_contracted;
      } else {
        shrink = true;
      }
    }
    if (shrink) {
      // Shrunk points lie between two points of the box: no clipping.
      const Vec1<double>& best = vertex(1);
      // The best vertex stays put, so a shrink cannot lose the lowest value found; the other n are
      // all valued again.
      for (std::int32_t j = 2; j <= n + 1; ++j) {
        Vec1<double>& v = vertex(j);
        for (std::int32_t k = 1; k <= n; ++k) v(k) = best(k) + 0.5 * (v(k) - best(k));
        work.value(j) = objective(v);
        ++evaluations;
      }
    }
    rank_vertices(n, work);
    ++iterations;
    converged = values_converged(n, work) || vertices_converged(n, work);
  }

  for (std::int32_t k = 1; k <= n; ++k) x(k) = vertex(1)(k);
  f = work.value(1);
  // The evaluation count is tested first, so a search that converges in the iteration that uses up
  // the budget reports the budget status.
  if (evaluations >= budget)
    status = kSimplexEvaluationBudget;
  else if (iterations >= budget)
    status = kSimplexIterationBudget;
  else
    status = kSimplexConverged;
}
