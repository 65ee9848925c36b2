/*
 * Searches a box for a minimum without derivatives, working on workspace copies of the caller's
 * bounds and point. POWELL keeps one direction per matrix column and hands them in turn to
 * minimise_along, which gets the segment inside the box from LINE_IN_BOUNDS and lets BRENT move
 * the point along it. The step over a whole pass is then extrapolated, cut back to the box by
 * extrapolation_factor, to decide whether it joins the set. These functions share the workspace's
 * scratch vectors, so one workspace serves one search at a time.
 */
#include "decisions/optimiser/direction_set_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/fatal.h"
#include "decisions/optimiser/line_minimisation.h"
#include "numerics/ranking.h"

namespace {

constexpr double kSnap = 1e-10;
constexpr double kDegenerate = 1e-5;
constexpr double kTolerance = 1.4901161193847656e-8;  // 2^-26
// Gives the convergence test an absolute floor: with values near 0 the relative part vanishes, and
// a decrease below about 7e-19 still ends the search.
constexpr double kSmall = 1e-10;
constexpr double kMargin = 2.220446049250313e-16;  // 2^-52
constexpr int kMaxIterations = 200;

// c := x + t d, snapped onto a face within 1e-10; true when c lies in the box.
bool candidate_in_box(std::int32_t n, const Vec1<double>& lower, const Vec1<double>& upper,
                      const Vec1<double>& d, const Vec1<double>& x, double t, Vec1<double>& c) {
  bool inside = true;
  for (std::int32_t j = 1; j <= n; ++j) {
    const double hi = std::max(lower(j), upper(j));
    const double lo = std::min(lower(j), upper(j));
    double v = x(j) + t * d(j);
    // Snapping comes before the box test, so rounding cannot reject a true end: with upper face 1,
    // v = 1.00000000005 becomes 1 and counts as inside.
    if (std::abs(v - hi) <= kSnap)
      v = hi;
    else if (std::abs(v - lo) <= kSnap)
      v = lo;
    c(j) = v;
    // Written as a negation so that a NaN coordinate counts as outside.
    if (!(v >= lo && v <= hi)) inside = false;
  }
  return inside;
}

}  // namespace

void LINE_IN_BOUNDS(std::int32_t n, const Vec1<double>& lower, const Vec1<double>& upper,
                    const Vec1<double>& d, const Vec1<double>& x, Vec1<double>& P,
                    Vec1<double>& Q, std::int32_t& flag, const SearchVariant& variant,
                    DirectionSetWorkspace& work) {
  for (std::int32_t k = 1; k <= n; ++k)
    work.order_key(k) = variant.segment_order_by_magnitude ? std::abs(d(k)) : d(k);
  rank_real_vector(work.order_key, work.order);

  // A line that meets the box in fewer than two points found here (it misses
  // the box, or d is zero) keeps x as its missing ends.
  copy_point(n, x, P);
  copy_point(n, x, Q);
  int found = 0;
  for (std::int32_t r = n; r >= 1 && found < 2; --r) {
    const std::int32_t w = work.order(r);
    for (const double bound : {lower(w), upper(w)}) {
      // The outer condition is tested once per coordinate; without this break the upper face could
      // overwrite Q with a third end.
      if (found == 2) break;
      bool end_point = false;
      // Equality is tested first so that x itself becomes the end, free of rounding, even when
      // d(w) is 0.
      if (x(w) == bound) {
        copy_point(n, x, work.candidate);
        end_point = true;
      } else if (d(w) != 0.0) {
        // With d_w = 0 the line never reaches this face.
        end_point = candidate_in_box(n, lower, upper, d, x, (bound - x(w)) / d(w), work.candidate);
      }
      if (!end_point) continue;
      copy_point(n, work.candidate, found == 0 ? P : Q);
      ++found;
    }
  }

  flag = 1;
  for (std::int32_t k = 1; k <= n; ++k)
    if (!(std::abs(P(k) - Q(k)) <= kDegenerate)) flag = 0;
}

namespace {

// Line minimisation along d from x; x moves along the segment and fret gets
// its value.
void minimise_along(std::int32_t n, const Vec1<double>& d, Vec1<double>& x, double& fret,
                    const SearchContext& context, std::int32_t& status,
                    DirectionSetWorkspace& work) {
  std::int32_t degenerate = 0;
  LINE_IN_BOUNDS(n, work.lower, work.upper, d, x, work.segment_start, work.segment_end,
                 degenerate, context.variant, work);
  // On a degenerate segment x stays put and is valued afresh; BRENT is not called, so status keeps
  // its value.
  if (degenerate == 1) {
    fret = context.objective(x);
    return;
  }
  BRENT(n, work.segment_start, work.segment_end, x, fret, context, status, work.line);
}

// The largest share of the step x - pt that keeps 2x - pt in the box: 1 when
// it stays inside. A coordinate outside the box makes it negative.
double extrapolation_factor(std::int32_t n, const DirectionSetWorkspace& work) {
  double factor = 1.0;
  for (std::int32_t j = 1; j <= n; ++j) {
    const double x = work.point(j), pt = work.iteration_start(j), ptt = work.extrapolated(j);
    double bound;
    if (ptt < work.lower(j))
      bound = work.lower(j);
    else if (ptt > work.upper(j))
      bound = work.upper(j);
    else
      continue;
    // x = pt here means x itself lies beyond the face.
    const double ratio = x != pt ? (bound - x) / (x - pt) : -std::numeric_limits<double>::infinity();
    // The tightest face wins. With pt = 0.5, x = 0.8 and upper face 1, ptt = 1.1 overshoots and
    // the ratio is 0.2 / 0.3, about 0.667, which brings the shortened step onto the face.
    factor = std::min(factor, ratio);
  }
  return factor;
}

}  // namespace

void POWELL(std::int32_t n, const Vec1<double>& lower, const Vec1<double>& upper,
            Vec1<double>& x, double& f, const SearchContext& context, std::int32_t& status,
            DirectionSetWorkspace& work) {
  work.size_for(n);
  copy_point(n, lower, work.lower);
  copy_point(n, upper, work.upper);
  copy_point(n, x, work.point);
  Vec1<double>& point = work.point;
  double fret = context.objective(point);
  work.directions.fill(0.0);
  for (std::int32_t i = 1; i <= n; ++i) work.directions(i, i) = 1.0;

  auto finish = [&] {
    copy_point(n, point, x);
    f = fret;
  };

  for (int iteration = 1;; ++iteration) {
    copy_point(n, point, work.iteration_start);
    const double fp = fret;
    double del = 0.0;
    std::int32_t ibig = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
      for (std::int32_t k = 1; k <= n; ++k) work.direction(k) = work.directions(k, i);
      const double fptt = fret;
      minimise_along(n, work.direction, point, fret, context, status, work);
      if (fptt - fret > del) {
        del = fptt - fret;
        ibig = i;
      }
    }
    // With fp = 1 and fret = 1 - 1e-8 the left side is about 2.98e-8 and the right 2e-8, so the
    // search ends. An iteration that raised the value ends it too.
    if ((std::abs(fret) + std::abs(fp) + kSmall) * kTolerance >= 2.0 * (fp - fret))
      return finish();

    for (std::int32_t j = 1; j <= n; ++j) {
      // Both vectors are taken now because the line minimisation below moves point, and the step
      // must survive it to enter the set.
      work.extrapolated(j) = 2.0 * point(j) - work.iteration_start(j);
      work.direction(j) = point(j) - work.iteration_start(j);
    }
    const double factor = extrapolation_factor(n, work);
    if (factor < 0.0) fatal_stop({"problem in calculating adjustment factor"});
    if (factor != 1.0)
      for (std::int32_t j = 1; j <= n; ++j)
        work.extrapolated(j) = point(j) + factor * (point(j) - work.iteration_start(j));

    const double fptt = context.objective(work.extrapolated);
    if (fp > fptt + kMargin) {
      const double a = fp - fret - del, b = fp - fptt;
      // With fp = 10, fret = 6, del = 3 and fptt = 4, a = 1 and b = 6 give 4 - 108 < 0, so the
      // step is searched. With del = 1 and fptt = 9, a = 3 and b = 1 give 126 - 1, and the set
      // stays as it is.
      if (2.0 * (fp - 2.0 * fret + fptt) * a * a - del * b * b < 0.0) {
        minimise_along(n, work.direction, point, fret, context, status, work);
        for (std::int32_t k = 1; k <= n; ++k) {
          // The last column moves into the place of the direction with the largest decrease and
          // the new step becomes last, so the set keeps n columns.
          if (ibig >= 1) work.directions(k, ibig) = work.directions(k, n);
          work.directions(k, n) = work.direction(k);
        }
      }
    }

    if (iteration >= kMaxIterations) {
      context.console.line("Failure to converge in surface solution routine without gradients");
      return finish();
    }
  }
}
