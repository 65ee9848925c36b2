#pragma once
// The bracketing zero iteration in the style of Bus and Dekker (1975): a
// current point b with a counterpoint c on the other side of the zero; secant
// steps, a step through three earlier points (inverse quadratic interpolation)
// when c has stayed put for three steps, and a forced bisection after it (the
// step counter e). Every step moves at least the tolerance, and a step that
// would not shrink the bracket enough is replaced by bisection.
// All state is local, so it runs on parallel threads.

#include <cmath>

struct BracketedZero {
  double root;        // midpoint of the final bracket
  bool wide_bracket;  // the final |c - b| exceeds the tolerance
};

// The final bracket of the iteration on points that carry the argument x, the
// function's value fx and whatever else the caller keeps with them (a point
// at x is made by f(x)); `converged` is false when the step limit ended it.
template <typename Point>
struct BracketedZeroPoints {
  Point b, c;
  bool converged;
};

// Starts from the current point b, the counterpoint c, which is also the
// previous point, and a first step h from b. The iteration stops when half
// the bracket is within tolerance(b) of b, or after `step_limit` evaluations
// of f (none when negative).
template <typename Point, typename F, typename Tolerance>
BracketedZeroPoints<Point> bracketed_zero_points(F&& f, Point b, Point c, double h,
                                                 Tolerance&& tolerance, long step_limit) {
  Point a = c, d = c;
  int e = 1;
  for (long steps = 0;; ++steps) {
    if (steps == step_limit) return {b, c, false};
    d = a;
    a = b;
    b = f(b.x + h);
    if ((c.fx >= 0.0 && b.fx >= 0.0) || (c.fx < 0.0 && b.fx <= 0.0)) {
      c = a;
      if (e == 1) e = 2;
    } else {
      e = e == 4 ? 1 : e + 1;
    }
    const double m = 0.5 * (b.x + c.x);
    const double t = tolerance(b);
    h = m - b.x;
    if (std::fabs(h) <= t) return {b, c, true};
    if (e == 1) continue;  // bisection
    if (std::fabs(b.fx) > std::fabs(c.fx)) {
      if (a.x != c.x) d = a;
      a = b;
      b = c;
      c = a;
      h = m - b.x;
    }
    const double least = h > 0.0 ? t : (h < 0.0 ? -t : 0.0);
    double p = (b.x - a.x) * b.fx;
    double q;
    if (e == 4) {
      const double w = (d.fx - b.fx) / (d.x - b.x);
      const double z = (d.fx - a.fx) / (d.x - a.x);
      p *= z;
      q = w * a.fx - z * b.fx;
    } else {
      q = a.fx - b.fx;
    }
    if (p < 0.0) {
      p = -p;
      q = -q;
    }
    if (p == 0.0 || p <= q * least) {
      h = least;
    } else if (p < h * q) {
      h = p / q;
    } else {
      e = 1;  // h stays the bisection step
    }
  }
}

// The iteration on a function of x alone, to the tolerance |b| * t2 (t2
// twice the relative tolerance), without a step limit.
template <typename F>
BracketedZero bracketed_zero(F&& f, double b, double fb, double c, double fc, double h, double t2) {
  struct Point {
    double x, fx;
  };
  const auto end = bracketed_zero_points(
      [&f](double x) {
        return Point{x, f(x)};
      },
      Point{b, fb}, Point{c, fc}, h, [t2](const Point& p) { return std::fabs(p.x) * t2; }, -1);
  const double t = std::fabs(end.b.x) * t2;
  return {0.5 * (end.b.x + end.c.x), std::fabs(end.c.x - end.b.x) > t};
}
