#pragma once
// The bracketing zero iteration in the style of Bus and Dekker (1975): a
// current point b with a counterpoint c on the other side of the zero; secant
// steps, a step through three earlier points (inverse quadratic interpolation)
// when c has stayed put for three steps, and a forced bisection after it (the
// step counter e). Every step moves at least the tolerance |b| * t2, and a
// step that would not shrink the bracket enough is replaced by bisection.
// All state is local, so it runs on parallel threads.

#include <cmath>

struct BracketedZero {
  double root;        // midpoint of the final bracket
  bool wide_bracket;  // the final |c - b| exceeds the tolerance
};

// Starts from the current point b (value fb), the counterpoint c (fc), which
// is also the previous point, and a first step h from b; t2 is twice the
// relative tolerance. f is evaluated once per pass.
template <typename F>
BracketedZero bracketed_zero(F&& f, double b, double fb, double c, double fc, double h,
                             double t2) {
  double a = c, fa = fc, d = c, fd = fc;
  int e = 1;
  for (;;) {
    d = a;
    fd = fa;
    a = b;
    fa = fb;
    b += h;
    fb = f(b);
    if ((fc >= 0.0 && fb >= 0.0) || (fc < 0.0 && fb <= 0.0)) {
      c = a;
      fc = fa;
      if (e == 1) e = 2;
    } else {
      e = e == 4 ? 1 : e + 1;
    }
    const double m = 0.5 * (b + c);
    const double t = std::fabs(b) * t2;
    h = m - b;
    if (std::fabs(h) <= t) return {m, std::fabs(c - b) > t};
    if (e == 1) continue;  // bisection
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
      h = m - b;
    }
    const double least = h > 0.0 ? t : (h < 0.0 ? -t : 0.0);
    double p = (b - a) * fb;
    double q;
    if (e == 4) {
      const double w = (fd - fb) / (d - b);
      const double z = (fd - fa) / (d - a);
      p *= z;
      q = w * fa - z * fb;
    } else {
      q = fa - fb;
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
