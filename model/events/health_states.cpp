/*
 * Fills one person's health states by age, a year at a time, outwards from states already set. The
 * history in the innovations is the working record: the backward pass reads the entry one age
 * above and writes the current one, the forward pass does the reverse, so each step rests on the
 * one before. Both build one weight per state and hand them to draw_state, which also overwrites
 * the stored draw, so a later call on the row finds altered draws.
 */
#include "events/health_states.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"

namespace {

[[noreturn]] void health_stop() {
  fatal_stop({"problem projecting health status backward through time",
              "please contact the TOVEK for assistance"});
}

// Draws a state over the weights w[1..n] with the uniform x and rescales x to
// the position of the draw within the drawn state.
int draw_state(std::vector<double>& w, double& x) {
  // Only shares of the total matter, so the weights need not sum to one. Weights 0.72 and 0.04
  // give cumulative shares 0.947 and 1; x = 0.97 falls in state 2 and becomes (0.97 - 0.947) /
  // 0.053, about 0.43.
  double W = 0.0;
  for (double v : w) W += v;
  if (W < 1e-5) health_stop();
  double before = 0.0, F = 0.0;
  for (std::size_t k = 0; k < w.size(); ++k) {
    F = before + w[k] / W;
    if (F >= x) {
      x = (x - before) / (F - before);
      return static_cast<int>(k) + 1;
    }
    before = F;
  }
  health_stop();
}

}  // namespace

void project_health_states(Job& job, std::int32_t row, int records_complete_year) {
  PopulationStore& p = job.population;
  Innovations& in = job.innovations;
  const JobOptions& o = job.options;
  const DerivedParameters& d = job.derived;
  const int A6 = nint(o.ModelOptions(6));
  const int n = nint(o.HealthOptions(1));
  // A job without health states has no health history to project.
  if (n < 1) return;
  const int T = p.years_held;
  const int G = o.SimulationFrameOptions(91) < 0.5      ? 1
                : in.education_age_bound_2(row) > 90.0 ? 2
                                                       : 3;
  const Array5<double>& M = d.HealthTransitionSecondTable;
  const Array4<double>& P = d.HealthTransitionFirstTable;
  Array2<double>& history = in.health_state_by_age;
  Array2<double>& draws = in.health_draws;
  const int N = static_cast<int>(std::min(history.extent(2), draws.extent(2)));
  if (M.extent(2) < n || M.extent(3) < n || M.extent(4) < 2 || M.extent(5) < G ||
      P.extent(2) < n || P.extent(3) < G || P.extent(4) < 3 || row < 1 ||
      row > history.extent(1) || row > draws.extent(1) || T > p.age.extent(2))
    fatal_stop({"health projection of row " + std::to_string(row) + " needs " +
                    std::to_string(n) +
                    " health states in the health transition tables and the row in the "
                    "health histories of the innovations",
                kContactSupport});

  auto period_of = [&](int c) {
    // Age A6 has index 1, without the offset that the composition tables need; with A6 = 20, age
    // 26 gives 7.
    const int i = nint(p.age(row, c) - A6 + 1);
    if (i < 1 || i > N || i > M.extent(1))
      fatal_stop({"health projection of row " + std::to_string(row) + " found age " +
                      std::to_string(p.age(row, c)) + " in column " + std::to_string(c) +
                      ", outside the model ages",
                  kContactSupport});
    return i;
  };
  auto copy_year = [&](int c) {
    if (o.HealthOptions(43) <= 0.5) return false;
    const int age = nint(p.age(row, c));
    for (int k = 1; k <= job.settings.child_group_count; ++k)
      if (nint(o.DemographicOptions(7 + 2 * k)) == age + 1) return true;
    return false;
  };
  auto store = [&](int c, double state) {
    if (p.hlthstate.present() && c <= p.hlthstate.extent(2) &&
        (nint(o.HealthOptions(7)) < p.age(row, c) || o.HealthOptions(3) > 0.5))
      p.hlthstate(row, c) = state;
  };
  auto check_set = [&](double state, int c) {
    // The state becomes a table index, so an entry still unset at 0 has to stop the run here.
    const int s = nint(state);
    if (s < 1 || s > n)
      fatal_stop({"health projection of row " + std::to_string(row) + " starts from state " +
                      std::to_string(state) + " in column " + std::to_string(c) +
                      ", expected a state 1 to " + std::to_string(n),
                  kContactSupport});
    return s;
  };
  // Sized once per thread: the rows of a population run on parallel threads.
  thread_local std::vector<double> w;
  // draw_state sums the whole vector, so its length must be exactly n, whatever an earlier call on
  // this thread left.
  w.assign(static_cast<std::size_t>(n), 0.0);

  if (job.settings.fresh_population_flag == 1 && p.reference_period > 1) {
    for (int t = p.reference_period - 1; t >= 1; --t) {
      if (nint(p.age(row, t)) <= 0) continue;
      const int i = period_of(t);
      if (i + 1 > N) continue;
      if (copy_year(t)) {
        history(row, i) = history(row, i + 1);
      } else {
        // The factor belongs to the known next state and is the same for every k, so it cancels
        // when draw_state divides by the total.
        const int next = check_set(history(row, i + 1), t + 1);
        for (int k = 1; k <= n; ++k)
          w[k - 1] = M(i, next, k, 1, G) * P(i, k, G, 3) * o.HealthOptions(60 + next);
        history(row, i) = draw_state(w, draws(row, i));
      }
      store(t, history(row, i));
    }
  }

  const int Y1 = job.settings.hl2_first_column, Y2 = job.settings.hl2_last_column;
  // Column of records_complete_year: with 2010 in reference column 4, 2014 gives 8. When it falls
  // below 1 the loop starts at 1, and y still counts calendar years from c0.
  const int c0 = p.reference_period + records_complete_year - nint(o.SimulationFrameOptions(3));
  for (int c = std::max(c0, 1); c < T; ++c) {
    if (nint(p.age(row, c)) <= 0 || !(p.age(row, c + 1) > 0.1)) continue;
    const int i = period_of(c);
    // A state already present is kept and its draw stays unused.
    if (i + 1 > N || history(row, i + 1) >= 0.5) continue;
    if (copy_year(c)) {
      history(row, i + 1) = history(row, i);
    } else {
      if (Y2 <= Y1)
        fatal_stop({"health transition years " + std::to_string(Y1) + " and " +
                        std::to_string(Y2) + ": expected the second after the first",
                    kContactSupport});
      const int h = check_set(history(row, i), c);
      const int y = records_complete_year + c - c0;
      // Years outside the two table years use the nearer table alone; 2010 between 2000 and 2020
      // gives 0.5.
      const double lambda = std::clamp(static_cast<double>(y - Y1) / (Y2 - Y1), 0.0, 1.0);
      // Here the factor varies with the destination k, so unlike in the backward pass it shifts
      // the draw.
      for (int k = 1; k <= n; ++k)
        w[k - 1] = (M(i, k, h, 1, G) * (1.0 - lambda) + M(i, k, h, 2, G) * lambda) *
                   o.HealthOptions(60 + k);
      history(row, i + 1) = draw_state(w, draws(row, i + 1));
    }
    store(c + 1, history(row, i + 1));
  }
}
