#include "decisions/optimiser/line_minimisation.h"

#include <cmath>
#include <utility>

#include "core/fatal.h"

namespace {

constexpr double kGolden = 0.381966;
constexpr double kRelativeTolerance = 0.000244140625;  // 2^-12
constexpr double kAbsoluteTolerance = 1e-10;
constexpr double kOnEnd = 1e-10;
constexpr int kMaxIterations = 100;
constexpr double kBracketRatio = 0.05;

// to := wa * a + wb * b
void combine(std::int32_t n, double wa, const Vec1<double>& a, double wb, const Vec1<double>& b,
             Vec1<double>& to) {
  for (std::int32_t k = 1; k <= n; ++k) to(k) = wa * a(k) + wb * b(k);
}

// |magnitude| with the sign of s, plus when s is 0.
double with_sign(double magnitude, double s) {
  return s >= 0.0 ? std::abs(magnitude) : -std::abs(magnitude);
}

// Brent's state along the segment.
struct LineState {
  double fx = 0.0, fw = 0.0, fv = 0.0;
};

class LineSearch {
 public:
  LineSearch(std::int32_t n, std::int32_t idx, const Vec1<double>& P, const Vec1<double>& Q,
             const SearchContext& context, LineWorkspace& work)
      : n_(n), idx_(idx), P_(P), Q_(Q), objective_(context.objective), w_(work) {}

  // Brent's iterations from the bracket (P, x, Q) with f(x) = fx.
  void iterate(double fx) {
    copy_point(n_, P_, w_.a);
    copy_point(n_, Q_, w_.b);
    copy_point(n_, w_.best, w_.second);
    copy_point(n_, w_.best, w_.previous);
    s_.fx = s_.fw = s_.fv = fx;
    double d = 0.0, e = 0.0;
    for (int iteration = 1;;) {
      const double x = w_.best(idx_), a = w_.a(idx_), b = w_.b(idx_);
      const double xm = 0.5 * (a + b);
      const double tol1 = std::abs(x) * kRelativeTolerance + kAbsoluteTolerance;
      const double tol2 = 2.0 * tol1;
      if (std::abs(x - xm) <= tol2 - 0.5 * (b - a)) return;

      bool golden = true;
      if (std::abs(e) > tol1) {
        const double w = w_.second(idx_), v = w_.previous(idx_);
        const double r = (x - w) * (s_.fx - s_.fv);
        double q = (x - v) * (s_.fx - s_.fw);
        double p = (x - v) * q - (x - w) * r;
        q = 2.0 * (q - r);
        if (q > 0.0) p = -p;
        q = std::abs(q);
        const double e_old = e;
        e = d;
        if (!(std::abs(p) >= std::abs(0.5 * q * e_old) || p <= q * (a - x) || p >= q * (b - x))) {
          golden = false;
          d = p / q;
          const double u = x + d;
          if (u - a < tol2 || b - u < tol2) d = with_sign(tol1, xm - x);
        }
      }
      if (golden) {
        e = x >= xm ? a - x : b - x;
        d = kGolden * e;
      }
      const double t = std::abs(d) >= tol1 ? x + d : x + with_sign(tol1, d);
      at_parameter(t, w_.trial);
      const double fu = objective_(w_.trial);
      if (fu < s_.fx) {
        accept_lower(fu);
      } else if (fu > s_.fx) {
        accept_higher(fu);
      } else {
        const double before = s_.fx;
        scan_for_lower_points();
        // Nothing lower along the segment: the tie counts as not lower, as in
        // Brent's method, so the bracket shrinks past the trial point instead
        // of the same trial coming back at every iteration.
        if (s_.fx == before) {
          at_parameter(t, w_.trial);
          accept_higher(fu);
        }
      }
      if (++iteration > kMaxIterations)
        fatal_stop({"Failure to converge in linear solution routine without gradients 1"});
    }
  }

  double best_value() const { return s_.fx; }

 private:
  // The point of the segment whose coordinate idx is t.
  void at_parameter(double t, Vec1<double>& point) const {
    const double scale = (t - P_(idx_)) / (Q_(idx_) - P_(idx_));
    for (std::int32_t k = 1; k <= n_; ++k)
      point(k) = k == idx_ ? t : P_(k) + (Q_(k) - P_(k)) * scale;
  }

  // The trial point w_.trial, with value fu below fx, becomes the best point.
  void accept_lower(double fu) {
    if (w_.trial(idx_) >= w_.best(idx_))
      copy_point(n_, w_.best, w_.a);
    else
      copy_point(n_, w_.best, w_.b);
    std::swap(w_.previous, w_.second);  // v := w
    s_.fv = s_.fw;
    std::swap(w_.second, w_.best);      // w := x
    s_.fw = s_.fx;
    copy_point(n_, w_.trial, w_.best);        // x := u
    s_.fx = fu;
  }

  void accept_higher(double fu) {
    const double u = w_.trial(idx_);
    if (u < w_.best(idx_))
      copy_point(n_, w_.trial, w_.a);
    else
      copy_point(n_, w_.trial, w_.b);
    if (fu <= s_.fw || w_.second(idx_) == w_.best(idx_)) {
      std::swap(w_.previous, w_.second);  // v := w
      s_.fv = s_.fw;
      copy_point(n_, w_.trial, w_.second);      // w := u
      s_.fw = fu;
    } else if (fu <= s_.fv || w_.previous(idx_) == w_.best(idx_) ||
               w_.previous(idx_) == w_.second(idx_)) {
      copy_point(n_, w_.trial, w_.previous);
      s_.fv = fu;
    }
  }

  enum class Level { kLower, kLevel, kRises };
  Level compare(double value) const {
    if (value > s_.fx + kLineEqualityBand) return Level::kRises;
    if (s_.fx > value + kLineEqualityBand) return Level::kLower;
    return Level::kLevel;
  }

  // Step counting of one scan: after each point that is not lower the counter
  // rises by 1; a rise sets the marker. The scan ends after 15 such points
  // once it has risen; without a rise the counter cycles from 16 back to 10.
  struct ScanCounter {
    int count = 1;
    bool risen = false;
    bool step(Level level) {  // true when the scan ends
      ++count;
      if (level == Level::kRises) risen = true;
      if (count > 15 && risen) return true;
      if (count == 16 && !risen) count = 10;
      return false;
    }
  };

  // u := u + sign (Q - P) / 100
  void step_along(Vec1<double>& u, double sign) const {
    for (std::int32_t k = 1; k <= n_; ++k) u(k) += sign * (Q_(k) - P_(k)) / 100.0;
  }

  // The trial value equals fx exactly: look along the segment for a lower
  // point, forward first, then backward.
  void scan_for_lower_points() {
    Vec1<double>& u = w_.trial;
    bool have_lower = false;
    double f_lower = 0.0;

    copy_point(n_, w_.best, u);
    ScanCounter forward;
    for (;;) {
      step_along(u, 1.0);
      if (u(idx_) > Q_(idx_)) break;
      const double fu = objective_(u);
      const Level level = compare(fu);
      if (level == Level::kLower) {
        if (forward.risen) {
          fifty_point_scan(50.0);
          return;
        }
        copy_point(n_, u, w_.lower_point);
        f_lower = fu;
        have_lower = true;
        break;
      }
      if (forward.step(level)) break;
    }

    copy_point(n_, w_.best, u);
    ScanCounter backward;
    for (;;) {
      step_along(u, -1.0);
      if (P_(idx_) > u(idx_)) break;
      const double fu = objective_(u);
      const Level level = compare(fu);
      if (level == Level::kLower) {
        if (backward.risen || have_lower) {
          fifty_point_scan(100.0);
          return;
        }
        accept_lower(fu);
        return;
      }
      if (backward.step(level)) break;
    }

    if (have_lower) {
      copy_point(n_, w_.lower_point, u);
      accept_lower(f_lower);
    }
  }

  // Fifty points from P with step (Q - P) / divisor; only the best point moves.
  void fifty_point_scan(double divisor) {
    Vec1<double>& u = w_.trial;
    copy_point(n_, P_, u);
    for (int point = 1; point <= 50; ++point) {
      const double fu = objective_(u);
      if (fu < s_.fx) {
        copy_point(n_, u, w_.best);
        s_.fx = fu;
      }
      for (std::int32_t k = 1; k <= n_; ++k) u(k) += (Q_(k) - P_(k)) / divisor;
    }
  }

  std::int32_t n_, idx_;
  const Vec1<double>& P_;
  const Vec1<double>& Q_;
  const ObjectiveRef& objective_;
  LineWorkspace& w_;
  LineState s_;
};

}  // namespace

void BRACKET_MINIMUM(std::int32_t n, std::int32_t idx, Vec1<double>& A, Vec1<double>& C,
                     Vec1<double>& B, double& fB, const SearchContext& context,
                     std::int32_t& flag, LineWorkspace& work) {
  const ObjectiveRef& f = context.objective;
  constexpr double eps = kLineEqualityBand;
  double fA = f(A);
  fB = f(B);
  double fC = f(C);
  auto no_bracket = [&] {
    flag = kNoBracket;
    copy_point(n, A, B);
    fB = fA;
  };
  if (std::abs(fA - fB) < eps && std::abs(fB - fC) < eps) return no_bracket();
  if (fA > fB + eps && fC > fB + eps) {
    flag = kBracketFound;
    return;
  }
  flag = kNoBracket;
  if (fC < fA + eps) {  // A becomes the end with the lower value
    std::swap(A, C);
    std::swap(fA, fC);
  }

  // Two points between B and C.
  Vec1<double>& W = work.bracket_trial;
  for (const double thirds : {1.0, 2.0}) {
    for (std::int32_t k = 1; k <= n; ++k) W(k) = B(k) + thirds * (C(k) - B(k)) / 3.0;
    const double fW = f(W);
    if (fA > fW + eps) {
      flag = kBracketFound;
      std::swap(A, B);  // A := B
      copy_point(n, W, B);
      fB = fW;
      return;
    }
  }

  // Then toward A, from B.
  const double span = std::abs(C(idx) - A(idx));
  if (!(span > 0.0)) return no_bracket();
  const double ratio = std::abs(B(idx) - A(idx)) / span;
  if (ratio < kBracketRatio) {
    combine(n, 0.99, A, 0.01, C, B);
    fB = f(B);
    if (fA > fB + eps) {
      flag = kBracketFound;
      return;
    }
  } else if (ratio > kBracketRatio) {
    do {
      copy_point(n, B, C);
      combine(n, 0.5, A, 0.5, C, B);
      fB = f(B);
      if (fA > fB + eps) {
        flag = kBracketFound;
        return;
      }
    } while (std::abs(B(idx) - A(idx)) / span > kBracketRatio);
  }
  no_bracket();
}

void BRENT(std::int32_t n, Vec1<double>& P, Vec1<double>& Q, Vec1<double>& X, double& f,
           const SearchContext& context, std::int32_t& status, LineWorkspace& work) {
  work.size_for(n);
  const bool keeps_start = context.variant.line_search_keeps_start;
  double f_start = 0.0;
  if (keeps_start) {
    copy_point(n, X, work.start);
    f_start = context.objective(X);
  }
  status = 0;

  std::int32_t idx = 1;
  double widest = std::abs(P(1) - Q(1));
  for (std::int32_t k = 2; k <= n; ++k) {
    if (std::abs(P(k) - Q(k)) > widest) {
      widest = std::abs(P(k) - Q(k));
      idx = k;
    }
  }

  if (std::abs(X(idx) - P(idx)) < kOnEnd)
    combine(n, 0.95, P, 0.05, Q, X);
  else if (std::abs(X(idx) - Q(idx)) < kOnEnd)
    combine(n, 0.05, P, 0.95, Q, X);

  std::int32_t flag = kNoBracket;
  double fx = 0.0;
  BRACKET_MINIMUM(n, idx, P, Q, X, fx, context, flag, work);
  copy_point(n, X, work.best);
  if (P(idx) > Q(idx)) std::swap(P, Q);

  if (flag == kBracketFound) {
    LineSearch search(n, idx, P, Q, context, work);
    search.iterate(fx);
    fx = search.best_value();
  }

  if (!keeps_start || f_start >= fx) {
    copy_point(n, work.best, X);
    f = fx;
  } else {
    copy_point(n, work.start, X);
    f = f_start;
  }
}
