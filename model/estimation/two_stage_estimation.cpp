#include "estimation/two_stage_estimation.h"

#include <cmath>

#include "core/fatal.h"
#include "core/text.h"
#include "estimation/estimated_parameters.h"
#include "estimation/estimation_loss.h"
#include "estimation/estimation_optimiser.h"
#include "estimation/estimation_state.h"
#include "estimation/sandwich_vcv.h"
#include "numerics/invert_matrix.h"

namespace {

constexpr int kParameterRoom = 50;
constexpr double kJacobianFactors[] = {0.95, 0.99, 1.01, 1.05};

struct ParameterBox {
  int n = 0;
  std::vector<int> slots;
  Vec1<double> lower, upper, point;
};

ParameterBox read_parameter_box(const OptionRecord& eo) {
  ParameterBox box;
  box.lower.resize(kParameterRoom);
  box.upper.resize(kParameterRoom);
  box.point.resize(kParameterRoom);
  for (int k = 1; k <= 9; ++k) {
    if (!(eo(10 + k) > 0.5)) continue;
    ++box.n;
    box.slots.push_back(k);
    box.lower(box.n) = eo(60 + 2 * k);
    box.upper(box.n) = eo(59 + 2 * k);
    box.point(box.n) = 0.5 * (box.lower(box.n) + box.upper(box.n));
  }
  return box;
}

// The trial value of a parameter at factor f and the step taken to it. The
// quotient divides by that step, (f - 1) x the estimate, the distance the
// parameter actually moved; dividing by (f - 1) x the trial value instead
// would scale each quotient by 1 / f (about 5% off at f = 0.95 and 1.05, in
// opposite directions), a bias that the mean of the four quotients does not
// cancel for a moment that is not linear. An estimate of 0 has no relative
// step and is moved by f - 1 itself.
struct JacobianStep {
  double value, step;
};
JacobianStep jacobian_step(double estimate, double factor) {
  if (estimate == 0.0) return {factor - 1.0, factor - 1.0};
  const double value = factor * estimate;
  return {value, value - estimate};
}

// The estimation's inputs that would let it run to a meaningless end: no
// parameter to estimate, a box whose bounds are the wrong way round (the
// simplex clamps every trial to the upper bound and returns its start), a
// data covariance that is not positive definite (a negative variance makes
// the search maximise the loss; the LU inversion accepts it).
void check_parameter_box(const ParameterBox& box, const OptionRecord& eo) {
  if (box.n == 0)
    fatal_stop({"no parameter of the estimation is estimated: none of EstimationOptions elements "
                "11 to 19 is above 0.5",
                "expected at least one estimated parameter"});
  for (int j = 1; j <= box.n; ++j) {
    const int k = box.slots.at(static_cast<std::size_t>(j - 1));
    if (box.lower(j) > box.upper(j) || !std::isfinite(box.lower(j)) ||
        !std::isfinite(box.upper(j)))
      fatal_stop({format("the bounds of estimated parameter slot %d are the wrong way round or "
                         "not numbers: EstimationOptions element %d (lower bound) is %g, element "
                         "%d (upper bound) is %g",
                         k, 60 + 2 * k, eo(60 + 2 * k), 59 + 2 * k, eo(59 + 2 * k)),
                  format("expected element %d at most element %d", 60 + 2 * k, 59 + 2 * k)});
  }
}

// Cholesky factorisation L L' of a copy: a pivot that is not above 0 (or a
// matrix that is not symmetric) means no covariance.
void check_data_covariance(const Array2<double>& c, int m) {
  auto refuse = [](const std::string& why) {
    fatal_stop({"the data covariance of the target moments (data_moment_covariance) " + why,
                "expected a symmetric positive-definite covariance of the target moments"});
  };
  for (int j = 1; j <= m; ++j)
    for (int i = j + 1; i <= m; ++i)
      if (!(std::fabs(c(i, j) - c(j, i)) <=
            1e-12 * (std::fabs(c(i, j)) + std::fabs(c(j, i)))))
        refuse(format("is not symmetric: entry (%d, %d) is %g, entry (%d, %d) is %g", i, j,
                      c(i, j), j, i, c(j, i)));
  Array2<double> l(m, m);
  for (int j = 1; j <= m; ++j) {
    double pivot = c(j, j);
    for (int k = 1; k < j; ++k) pivot -= l(j, k) * l(j, k);
    if (!(pivot > 0.0))
      refuse(format("is not positive definite: its Cholesky factorisation fails at moment %d "
                    "(variance %g, pivot %g)",
                    j, c(j, j), pivot));
    l(j, j) = std::sqrt(pivot);
    for (int i = j + 1; i <= m; ++i) {
      double v = c(i, j);
      for (int k = 1; k < j; ++k) v -= l(i, k) * l(j, k);
      l(i, j) = v / l(j, j);
    }
  }
}

class EstimationStage {
 public:
  EstimationStage(Job& job, EstimationState& state, const EstimationServices& services,
                  const ParameterBox& box, const Vec1<std::int32_t>& integer_options)
      : job_(job), state_(state), services_(services), box_(box), integer_options_(integer_options) {}

  EstimationStageResult run(int stage, Vec1<double>& point) {
    const int n = box_.n;
    const int m = job_.settings.moment_count;
    state_.estimation_iteration = 0;
    state_.estimation_history_table.resize(kHistoryRowsPerFile, n + m + 1);

    auto loss = [&](const Vec1<double>& x) {
      return estimation_loss(job_, state_, services_, n, x);
    };
    const Objective objective = estimation_objective(integer_options_, ObjectiveRef(loss));
    // The box is the same in both stages, whatever a line search narrows.
    Vec1<double> lower = box_.lower, upper = box_.upper;
    double minimum = 0.0;
    std::int32_t status = 0;
    minimise_estimation_objective(n, lower, upper, point, minimum, 0, objective, job_.options,
                                  job_.console(), status);
    job_.console().line("local minimum identified - calculating VCV matrix");

    EstimationStageResult r;
    r.stage = stage;
    r.slots = box_.slots;
    const int k_count = job_.settings.first_stage_count;
    Vec1<double> first_stage(k_count);
    pack_first_stage_params(job_.options, k_count, first_stage);
    r.estimate.resize(n);
    for (int j = 1; j <= n; ++j) r.estimate(j) = point(j);

    unpack_second_stage_params(job_.options, n, r.estimate);
    Array2<double> s;
    evaluate(r.deviations, &s);
    r.jacobian = second_stage_jacobian(r.estimate, r.deviations);
    // The options hold the estimate again, not the last trial, for whatever
    // solves and simulates next.
    unpack_second_stage_params(job_.options, n, r.estimate);
    const Array2<double> f = first_stage_jacobian(first_stage, m);

    // Q = F V F'; Omega = sample_rows (S + Q).
    const Array2<double>& v = job_.estimation_targets.first_stage_covariance;
    Array2<double> vft, ft, q;
    transpose_into(f, ft);
    matrix_product(v, ft, vft, ProductRoad::kLoops);
    matrix_product(f, vft, q, ProductRoad::kLoops);
    // S and Q are covariances of moment means, so Omega is that of sqrt(N)
    // times the moments and the sandwich in Omega the variance of sqrt(N)
    // times the estimate. The estimates' own variance, the one reported, is
    // the sandwich in S + Q (Omega / N without a division by N).
    Array2<double> mean_covariance(m, m);
    r.moment_covariance.resize(m, m);
    for (int j = 1; j <= m; ++j)
      for (int i = 1; i <= m; ++i) {
        mean_covariance(i, j) = s(i, j) + q(i, j);
        r.moment_covariance(i, j) = state_.sample_rows * mean_covariance(i, j);
      }
    r.vcv = sandwich_vcv(r.jacobian, state_.moment_weighting_matrix, r.moment_covariance);
    r.estimate_variance =
        sandwich_vcv(r.jacobian, state_.moment_weighting_matrix, mean_covariance);

    write_estimation_results(job_, r);
    RunStopwatch& stopwatch = job_.run.stopwatch;
    lap_run_stopwatch(stopwatch);
    set_run_stopwatch_mark(stopwatch);
    job_.console().line(std::string(stage == 1 ? "completed initial estimation in"
                                               : "completed optimal estimation in") +
                        format_timing_number(stopwatch.total_minutes) + " minutes.");
    return r;
  }

 private:
  void evaluate(Vec1<double>& deviations, Array2<double>* covariance) {
    evaluate_model_moments(job_, services_, state_.estimation_iteration, state_.sample_rows,
                           deviations, covariance);
  }

  // G(i, j) = mean over the four factors of (d_i - d0_i) / step.
  Array2<double> second_stage_jacobian(const Vec1<double>& estimate, const Vec1<double>& d0) {
    const int n = box_.n;
    const std::int64_t m = d0.size();
    Array2<double> g(m, n);
    Vec1<double> y(n), d;
    for (int j = 1; j <= n; ++j)
      for (const double factor : kJacobianFactors) {
        y = estimate;
        const JacobianStep step = jacobian_step(estimate(j), factor);
        y(j) = step.value;
        unpack_second_stage_params(job_.options, n, y);
        evaluate(d, nullptr);
        for (std::int64_t i = 1; i <= m; ++i) g(i, j) += 0.25 * (d(i) - d0(i)) / step.step;
      }
    return g;
  }

  // The first-stage parameter stands for no model quantity: its trials would
  // change nothing, so its column is 0 and no model run is spent on it.
  Array2<double> first_stage_jacobian(const Vec1<double>& first_stage, int m) {
    const int k_count = job_.settings.first_stage_count;
    Array2<double> f(m, k_count);
    if (k_count == 0) return f;
    Vec1<double> y;
    for (int k = 1; k <= k_count; ++k)
      for (const double factor : kJacobianFactors) {
        y = first_stage;
        y(k) = jacobian_step(first_stage(k), factor).value;
        check_first_stage_params(job_.options, k_count, y);
      }
    job_.console().line(
        "first stage parameter is bound to no model quantity: its Jacobian column is 0");
    return f;
  }

  static void transpose_into(const Array2<double>& a, Array2<double>& t) {
    t.resize(a.extent(2), a.extent(1));
    for (std::int64_t j = 1; j <= a.extent(2); ++j)
      for (std::int64_t i = 1; i <= a.extent(1); ++i) t(j, i) = a(i, j);
  }

  Job& job_;
  EstimationState& state_;
  const EstimationServices& services_;
  const ParameterBox& box_;
  const Vec1<std::int32_t>& integer_options_;
};

}  // namespace

std::vector<EstimationStageResult> run_two_stage_estimation(
    Job& job, std::int32_t integer_option_count, std::int32_t real_option_count,
    const EstimationServices& services) {
  Vec1<std::int32_t> integer_options(std::max<std::int32_t>(integer_option_count, 1));
  integer_options(1) = kObjectiveEstimationLoss;
  Vec1<double> real_options(std::max<std::int32_t>(real_option_count, 0));  // read by kind 1 only

  ParameterBox box = read_parameter_box(job.options.EstimationOptions);
  check_parameter_box(box, job.options.EstimationOptions);
  const int m = job.settings.moment_count;
  EstimationState state;
  state.moment_weighting_matrix.resize(m, m);
  std::int32_t status = 0;
  invert_matrix_w(m, job.estimation_targets.data_moment_covariance, state.moment_weighting_matrix,
                  status);
  // After the inversion, so that a singular matrix stops as it always has.
  check_data_covariance(job.estimation_targets.data_moment_covariance, m);

  std::vector<EstimationStageResult> results;
  EstimationStage stage(job, state, services, box, integer_options);
  results.push_back(stage.run(1, box.point));
  if (job.options.EstimationOptions(3) > 0.5) {
    invert_matrix_w(m, results.back().moment_covariance, state.moment_weighting_matrix, status);
    results.push_back(stage.run(2, box.point));
  }
  return results;
}
